#!/usr/bin/env python3
"""QUIT (asked, answered or not) and the end of piped input at a stop in
stored code end the stopped call as RESET does: a new session on the same
data directory finds none of its work, the statement after the stop never
ran, and a client block that made the call runs no handler."""
import os
import subprocess
import sys
import tempfile

SETUP = """CREATE TABLE emp (id NUMBER, sal NUMBER);
INSERT INTO emp VALUES (1, 100);
CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS
BEGIN
  UPDATE emp SET sal = sal + amt WHERE id = p_id;
  UPDATE emp SET sal = sal + amt WHERE id = p_id;
END;
/
.break procedure bump line 4
"""

# (name, what follows the setup, the exit status)
CASES = [
    ("quit asked", "CALL bump(1, 10);\n.quit\ny\n", 0),
    ("quit noconfirm", "CALL bump(1, 10);\n.quit noconfirm\n", 0),
    ("end of input", "CALL bump(1, 10);\n", 1),
    ("from a client block", "BEGIN bump(1, 10);\nEXCEPTION WHEN OTHERS THEN INSERT INTO emp VALUES (2, 0);\nEND;\n"
     ".quit noconfirm\n", 0),
    ("nested stop", "CALL bump(1, 10);\nCALL bump(1, 5);\n.quit noconfirm\n", 0),
]


def run(halvec, data, text):
    env = dict(os.environ, HALVEC_DATA_DIR=data, HOME=data)
    return subprocess.run([halvec], input=text, capture_output=True, text=True, env=env, cwd=data, timeout=120)


def main():
    halvec = os.path.abspath(sys.argv[1])
    failures = []
    for name, tail, status in CASES:
        with tempfile.TemporaryDirectory() as data:
            first = run(halvec, data, SETUP + tail)
            if "Breakpoint #1 reached in BUMP at line 4." not in first.stdout:
                failures.append("%s: no stop\n%s" % (name, first.stdout))
                continue
            if "6543" not in first.stdout:
                failures.append("%s: the call was not reset\n%s" % (name, first.stdout))
            if first.returncode != status:
                failures.append("%s: exit status %d, not %d" % (name, first.returncode, status))
            after = run(halvec, data, "SELECT id, sal FROM emp ORDER BY id;\n").stdout.split("\n")
            rows = [line.split() for line in after if line.split() and all(w.isdigit() for w in line.split())]
            if rows != [["1", "100"]]:
                failures.append("%s: the new session reads %r\n%s" % (name, rows, first.stdout))
    if failures:
        raise SystemExit("\n\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()
