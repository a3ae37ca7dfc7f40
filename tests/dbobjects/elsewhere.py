#!/usr/bin/env python3
"""elsewhere.py HVSQL HVDBTREE EXPECTED: hvdbtree runs as CLERK while hvsql,
another process, changes the schema, grants and revokes between its trees;
what hvdbtree printed must be EXPECTED exactly.

Each phase sends hvdbtree its lines and then a tree of an owner that does not
exist, whose message marks the end of the phase's answer; only then does the
other process run its statements, so every change falls between two trees.
"""
import os
import subprocess
import sys
import tempfile
import threading

SETUP = """create user sales identified by spw;
create user clerk identified by pw;
grant create session to clerk;
create table sales.emp (emp_id number(4) primary key, emp_name varchar2(10), sal number(7,2));
grant select on sales.emp to clerk;
"""

# (lines for hvdbtree, statements hvsql runs once hvdbtree has answered them)
PHASES = [
    ("tree SALES\n",
     "create table sales.newt (a number);\n"
     "grant select on sales.newt to clerk;\n"
     "alter table sales.emp add (bonus number);\n"
     "create user zed identified by z;\n"
     "create table zed.zt (a number);\n"
     "grant select on zed.zt to clerk;\n"),
    ("tree SALES\ntree ZED\n",
     "revoke select on sales.emp from clerk;\n"
     "revoke select on zed.zt from clerk;\n"),
    ("tree SALES\ntree ZED\nruns\n", None),
]
MARK = "ZZ_END_OF_PHASE"


def main():
    hvsql, hvdbtree, expected = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, HALVEC_DATA_DIR=data)
        subprocess.run([hvsql, "/"], input=SETUP, env=env, text=True, check=True, capture_output=True)
        tree = subprocess.Popen([hvdbtree, "clerk/pw"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, env=env, text=True)
        # A tool that stops answering ends the test rather than hanging it.
        watchdog = threading.Timer(120, tree.kill)
        watchdog.start()
        got = []
        try:
            for lines, statements in PHASES:
                tree.stdin.write(lines + "tree " + MARK + "\n")
                tree.stdin.flush()
                while True:
                    line = tree.stdout.readline()
                    if not line:
                        sys.exit("hvdbtree ended early:\n" + "".join(got))
                    got.append(line)
                    if MARK in line:
                        break
                if statements:
                    done = subprocess.run([hvsql, "/"], input=statements, env=env, text=True, capture_output=True)
                    if done.returncode != 0 or "ERROR" in done.stdout:
                        sys.exit("hvsql failed:\n" + done.stdout + done.stderr)
            tree.stdin.close()
            got.append(tree.stdout.read())
            tree.wait()
        finally:
            watchdog.cancel()
    text = "".join(got)
    with open(expected) as f:
        want = f.read()
    if text != want:
        import difflib
        sys.stdout.writelines(difflib.unified_diff(want.splitlines(True), text.splitlines(True), expected, "got"))
        sys.exit(1)


if __name__ == "__main__":
    main()
