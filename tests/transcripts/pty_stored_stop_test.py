#!/usr/bin/env python3
"""Ctrl-C at a stop in stored code: at the stop's prompt it drops the pending
input and the call stays stopped; on a query typed there it ends that query
only. Each time .go then finishes the call, and its row is in the table."""
import os
import pty
import sys
import tempfile
import time

from output_reader import OutputReader


def main():
    halvec = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="halvec_pty_stop_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work, TERM="dumb")
    os.makedirs(env["HALVEC_DATA_DIR"])
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve(halvec, [halvec], env)
    expect = OutputReader(fd).expect

    def send(text, prompt="Halvec> "):
        os.write(fd, text.encode())
        expect(prompt)

    expect("Halvec> ")
    send("CREATE TABLE big (n NUMBER);\n")
    send("BEGIN FOR i IN 1 .. 3000 LOOP INSERT INTO big VALUES (i); END LOOP; COMMIT; END;\n")
    send("CREATE TABLE t (n NUMBER);\n")
    send("CREATE OR REPLACE PROCEDURE q(x NUMBER) IS\n  k NUMBER := 0;\nBEGIN\n  k := k + x;\n"
         "  INSERT INTO t VALUES (k);\nEND;\n")
    send(".break procedure q line 4\n")

    # At the stop's prompt: a half-typed line, and a statement left open on
    # an earlier line, both go; the stop stays.
    os.write(fd, b"CALL q(1);\n")
    expect("Breakpoint #1 reached in Q at line 4.")
    expect("Halvec(1)> ")
    os.write(fd, b"SELECT n FROM")
    time.sleep(0.3)
    os.write(fd, b"\x03")
    expect("Halvec(1)> ")
    os.write(fd, b"SELECT n\n")
    expect("Halvec(1)> ")
    time.sleep(0.3)
    os.write(fd, b"\x03")
    expect("Halvec(1)> ")
    os.write(fd, b".show stack\n")
    expect("#1 Q - Procedure Body line 4")
    expect("Halvec(1)> ")
    os.write(fd, b".go\n")
    expect("Halvec> ")
    os.write(fd, b"SELECT COUNT(*) + 40 AS rows_after_first FROM t WHERE n = 1;\n")
    expect("41")
    expect("Halvec> ")

    # A query typed at the stop: Ctrl-C ends it (1013), not the stopped call.
    os.write(fd, b"CALL q(2);\n")
    expect("Breakpoint #1 reached in Q at line 4.")
    expect("Halvec(1)> ")
    os.write(fd, b"SELECT COUNT(*) AS c FROM big a, big b, big c;\n")
    time.sleep(1.0)
    os.write(fd, b"\x03")
    expect("1013")
    expect("Halvec(1)> ")
    os.write(fd, b".go\n")
    expect("Halvec> ")
    os.write(fd, b"SELECT SUM(n) + 100 AS total FROM t;\n")
    expect("103")
    expect("Halvec> ")
    os.write(fd, b".quit\n")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise SystemExit("halvec did not exit 0: %r" % status)
    print("ok")


if __name__ == "__main__":
    main()
