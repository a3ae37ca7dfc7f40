#!/usr/bin/env python3
"""Ctrl-C at a terminal: a running endless loop stops at its next statement
and the prompt comes back with the run suspended; .quit then asks, and No
keeps the run; .reset ends the run. A stored procedure looping on its SQL,
called directly or from a client block, pauses on Ctrl-C at its next
statement and .reset ends it; a long query ends with 1013; after each the
prompt takes the next statement. .quit then ends the session
at once with exit status 0."""
import os
import pty
import sys
import tempfile
import time

from output_reader import OutputReader


def main():
    halvec = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="halvec_pty_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work, TERM="dumb")
    os.makedirs(env["HALVEC_DATA_DIR"])
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve(halvec, [halvec], env)
    expect = OutputReader(fd).expect

    expect("Halvec> ")
    os.write(fd, b"BEGIN LOOP NULL; END LOOP; END;\n")
    time.sleep(1.0)
    os.write(fd, b"\x03")
    expect("Stopped in")
    expect("Halvec(1)> ")
    # With a run suspended QUIT asks; No leaves the run where it was.
    os.write(fd, b".quit\n")
    expect("End the session? ")
    os.write(fd, b"n\n")
    expect("Halvec(1)> ")
    os.write(fd, b".reset\n")
    expect("Halvec> ")

    os.write(fd, b"CREATE TABLE t (n NUMBER);\n")
    expect("Halvec> ")
    os.write(fd, b"BEGIN FOR i IN 1..300 LOOP INSERT INTO t VALUES (i); END LOOP; COMMIT; END;\n")
    expect("Halvec> ")
    os.write(fd, b"CREATE OR REPLACE PROCEDURE spin(p_min NUMBER) IS\n"
                 b"  k NUMBER;\n"
                 b"BEGIN\n"
                 b"  LOOP\n"
                 b"    SELECT COUNT(*) INTO k FROM t WHERE n >= p_min;\n"
                 b"  END LOOP;\n"
                 b"END;\n")
    expect("Halvec> ")
    # Stored code pauses at its next statement as client code does (the
    # prompt counts the client block under it); .reset ends it (a CALL ends
    # as the user asked, with no error). A query
    # cannot pause: it ends with 1013.
    for statement, stop in ((b"CALL spin(1);\n", "Halvec(1)> "), (b"BEGIN spin(2); END;\n", "Halvec(2)> "),
                            (b"SELECT COUNT(*) FROM t a, t b, t c WHERE a.n + b.n > c.n;\n", None)):
        os.write(fd, statement)
        time.sleep(1.0)
        os.write(fd, b"\x03")
        if stop:
            expect("Stopped in SPIN at line 5.")
            expect(stop)
            os.write(fd, b".reset\n")
            expect("are reset.")
        else:
            expect("1013")
        expect("Halvec> ")
        os.write(fd, b"SELECT COUNT(*) + 42 AS answer FROM t WHERE n > 299;\n")
        expect("43")
        expect("Halvec> ")
    # Nothing left to lose: QUIT ends at once.
    os.write(fd, b".quit\n")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise SystemExit("halvec did not exit 0: %r" % status)
    print("ok")


if __name__ == "__main__":
    main()
