#!/usr/bin/env python3
"""DDL another process commits while halvec's program is stopped: the unit
compiled against the old columns is refused at its next statement (4061)
rather than read the table by the old layout, and compiles again once the
run ended; a breakpoint on a unit the DDL invalidated stays where it was."""
import os
import subprocess
import sys
import tempfile

from output_reader import OutputReader


def main():
    halvec, hvsql = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="halvec_ddl_stop_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work)
    os.makedirs(env["HALVEC_DATA_DIR"])
    proc = subprocess.Popen([halvec], cwd=work, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    expect = OutputReader(proc.stdout.fileno()).expect

    def send(text):
        proc.stdin.write(text.encode())
        proc.stdin.flush()

    def elsewhere(sql):
        done = subprocess.run([hvsql, "/"], input=sql.encode(), env=env, cwd=work, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise SystemExit("hvsql failed: %s%s" % (done.stdout.decode(), done.stderr.decode()))

    reshape = "ALTER TABLE accounts DROP COLUMN code;\nALTER TABLE accounts ADD (code VARCHAR2(10));\n"
    send("CREATE TABLE accounts (code VARCHAR2(10), owner VARCHAR2(20), city VARCHAR2(20));\n"
         "INSERT INTO accounts VALUES ('A1', 'acme', 'Oslo');\n"
         "COMMIT;\n"
         "PROCEDURE p IS BEGIN FOR r IN (SELECT * FROM accounts) LOOP"
         " TEXT_IO.PUT_LINE('owner=' || r.owner || ' city=' || r.city); END LOOP; END;\n"
         "PROCEDURE outer IS\nBEGIN\n  p;\n  TEXT_IO.PUT_LINE('between');\n  p;\nEND;\n"
         ".break procedure outer line 4\n"
         "outer;\n")
    expect("owner=acme city=Oslo\n")
    expect("Breakpoint #1 reached in OUTER at line 4.\n")
    # At the stop another process moves the columns: P's next query is
    # refused, never read by the old positions.
    elsewhere(reshape)
    send(".go\n")
    expect("between\n")
    expect("HVS-04061: the table or view ROOT.ACCOUNTS changed since P was compiled\n")
    send("p;\n")
    expect("owner=acme city=Oslo\n")
    # Once more with the program idle: OUTER's breakpoint outlives the
    # compile of the unit the DDL invalidated, at its line.
    elsewhere("ALTER TABLE accounts DROP COLUMN city;\nALTER TABLE accounts ADD (city VARCHAR2(20));\n")
    send(".show user programs\n")
    expect("Program units:\n  P - Procedure Body\n  OUTER - Procedure Body\n")
    send("outer;\n")
    expect("owner=acme city=\n")  # the city column made again holds no value
    expect("Breakpoint #1 reached in OUTER at line 4.\n")
    send(".go\n")
    expect("between\nowner=acme city=\n")
    send(".quit noconfirm\n")
    proc.stdin.close()
    rest = proc.stdout.read()
    if proc.wait(timeout=30) != 0:
        raise SystemExit("exit status %d; output after the last line:\n%s" % (proc.returncode, rest.decode()))
    print("ok")


if __name__ == "__main__":
    main()
