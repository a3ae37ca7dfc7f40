#!/usr/bin/env python3
"""The shipped front end's abort at ready ends the run about to start before
any of it runs: a CALL of a stored procedure and a block calling it change
no row, and the program goes on with its next statement. Every wait is
bounded."""
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
PROGRAM = """CREATE TABLE accounts (id NUMBER, bal NUMBER);
INSERT INTO accounts VALUES (1, 100);
CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS
BEGIN
  UPDATE accounts SET bal = bal + amt WHERE id = p_id;
END;
/
CALL bump(1, 10);
BEGIN bump(1, 10); TEXT_IO.PUT_LINE('block ran'); END;
SELECT bal + 1000 AS bal_after FROM accounts;
.quit noconfirm
"""


def fail(why):
    for p in (fe, host):
        if p and p.poll() is None:
            p.kill()
    sys.exit("%s\n--- front end:\n%s\n--- host:\n%s" % (why, "\n".join(out.seen if out else []),
                                                      "\n".join(host_out.seen if host_out else [])))


fe = host = out = host_out = None
with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "data"))
    env = dict(os.environ, HOME=work, HALVEC_DATA_DIR=os.path.join(work, "data"))
    host = subprocess.Popen([halvec, "--debug-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, env=env, cwd=work, text=True)
    m = re.match(r"Debugger: address (\S+) token (\S+)$", host.stdout.readline().strip())
    if not m:
        fail("no address and token")
    fe = subprocess.Popen([java, "-Xrs", "-cp", jar, "quorin.tbz.debugger.client.DbgClient", m.group(1), m.group(2)],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    out = Lines(fe.stdout, fail)
    host.stdin.write(PROGRAM)
    host.stdin.close()
    host_out = Lines(host.stdout, fail, "the host")

    def say(command):
        out.seen.append("> " + command)
        fe.stdin.write(command + "\n")
        fe.stdin.flush()

    out.expect(r"^attached", "attach")
    out.expect(r"^ready", "before the INSERT")
    say("go")
    out.expect(r"^ready", "before the CALL")
    say("abort")
    out.expect(r"^abort: the run ends", "abort of the CALL")
    host_out.expect(r"6543", "the CALL ended")
    out.expect(r"^ready", "before the block")
    say("abort")
    out.expect(r"^abort: the run ends", "abort of the block")
    host_out.expect(r"6543", "the block ended", refuse=r"block ran")
    out.expect(r"^ready", "before the query")
    say("go")
    host_out.expect(r"^ +1100$", "no row changed", refuse=r"1110|1120|block ran")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    host.wait(timeout=120)
print("ok")
