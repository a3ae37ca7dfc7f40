#!/usr/bin/env python3
"""DDL committed by another process on the same data directory reaches the
client units a running halvec compiled against the table: they show as
invalid, compile again at their next use and read the new columns; a unit
compiled against another table stays as it was."""
import os
import subprocess
import sys
import tempfile

from output_reader import OutputReader


def main():
    halvec, hvsql = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="halvec_ddl_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work)
    os.makedirs(env["HALVEC_DATA_DIR"])
    proc = subprocess.Popen([halvec], cwd=work, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    expect = OutputReader(proc.stdout.fileno()).expect

    def send(text):
        proc.stdin.write(text.encode())
        proc.stdin.flush()

    def elsewhere(sql):
        done = subprocess.run([hvsql], input=sql.encode(), env=env, cwd=work, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise SystemExit("hvsql failed: %s%s" % (done.stdout.decode(), done.stderr.decode()))

    send("CREATE TABLE emp (code VARCHAR2(10), name VARCHAR2(20), city VARCHAR2(20));\n"
         "INSERT INTO emp VALUES ('E1', 'Ann', 'Oslo');\n"
         "CREATE TABLE dept (no NUMBER);\n"
         "COMMIT;\n"
         "PROCEDURE q IS r emp%ROWTYPE; BEGIN SELECT * INTO r FROM emp;"
         " TEXT_IO.PUT_LINE('name=' || r.name || ' city=' || r.city); END;\n"
         "PROCEDURE p IS BEGIN FOR r IN (SELECT * FROM emp) LOOP"
         " TEXT_IO.PUT_LINE('query name=' || r.name); END LOOP; END;\n"
         "PROCEDURE o IS n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM dept; TEXT_IO.PUT_LINE('dept ' || n); END;\n"
         "BEGIN q; p; o; END;\n")
    expect("name=Ann city=Oslo\nquery name=Ann\ndept 0\n")
    # Another process changes the table's columns while halvec waits.
    elsewhere("ALTER TABLE emp DROP COLUMN code;\nALTER TABLE emp ADD (code VARCHAR2(10));\n")
    send(".show user programs\n")
    expect("Program units:\n  * Q (invalid) - Procedure Body\n  * P (invalid) - Procedure Body\n  O - Procedure Body\n")
    send("BEGIN q; p; o; END;\n")
    expect("name=Ann city=Oslo\nquery name=Ann\ndept 0\n")
    # A dropped table: the unit's next compile says so.
    elsewhere("DROP TABLE emp;\n")
    send("BEGIN q; END;\n")
    expect("EMP")
    send(".quit noconfirm\n")
    proc.stdin.close()
    rest = proc.stdout.read()
    if proc.wait(timeout=30) != 0:
        raise SystemExit("exit status %d; output after the last line:\n%s" % (proc.returncode, rest.decode()))
    print("ok")


if __name__ == "__main__":
    main()
