#!/usr/bin/env python3
"""A breakpoint on the line of a stored procedure that first calls a stored
package stops there once: the package's initialisation under the call is
no second arrival. Each of two runs stops once, and the package counted
both calls."""
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
PROGRAM = """CREATE OR REPLACE PACKAGE spk IS
  cnt NUMBER := 0;
  PROCEDURE tick;
END;
/
CREATE OR REPLACE PACKAGE BODY spk IS
  PROCEDURE tick IS
  BEGIN
    cnt := cnt + 1;
  END;
END;
/
CREATE OR REPLACE FUNCTION spk_cnt RETURN NUMBER IS
BEGIN
  RETURN spk.cnt;
END;
/
CREATE OR REPLACE PROCEDURE st IS
  a NUMBER := 1;
BEGIN
  spk.tick;
  a := a + 1;
END;
/
BEGIN st; END;
BEGIN st; END;
BEGIN TEXT_IO.PUT_LINE('count=' || spk_cnt); END;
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
    out.expect(r"^ready", "before the first run")
    say("break root.st 4")
    out.expect(r"^breakpoint set: ROOT\.ST line 4", "the breakpoint")
    say("go")
    out.expect(r"^stopped ROOT\.ST 4$", "the stop of the first run")
    say("go")
    out.expect(r"^ready", "before the second run", refuse=r"^stopped")
    say("go")
    out.expect(r"^stopped ROOT\.ST 4$", "the stop of the second run")
    say("go")
    out.expect(r"^ready", "before the count", refuse=r"^stopped")
    say("go")
    host_out.expect(r"^count=2$", "both calls counted")
    out.expect(r"^quitting$", "the session's end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    host.wait(timeout=120)
print("ok")
