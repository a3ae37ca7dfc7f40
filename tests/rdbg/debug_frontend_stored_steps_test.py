#!/usr/bin/env python3
"""The shipped command-line front end steps out of stored code it stopped in
at a breakpoint (not by stepping in from the caller): over from the last
line and from END, and out from the middle, each stop in the client caller
at the line after the call, and the caller runs on from there. Every wait
is bounded."""
import getpass
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
OWNER = getpass.getuser().upper()
# Each typed run waits at "ready"; the breakpoint is set at the empty
# block's ready, once the procedure is there.
PROGRAM = """CREATE TABLE emp (id NUMBER, sal NUMBER);
INSERT INTO emp VALUES (1, 100);
CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS
  old NUMBER;
BEGIN
  SELECT sal INTO old FROM emp WHERE id = p_id;
  UPDATE emp SET sal = sal + amt WHERE id = p_id;
END;
/
PROCEDURE caller IS
  r NUMBER := 1;
BEGIN
  bump(1, 10);
  TEXT_IO.PUT_LINE('after stored r=' || r);
END;
BEGIN NULL; END;
BEGIN caller; END;
BEGIN caller; END;
SELECT sal FROM emp;
.quit noconfirm
"""


def fail(why):
    for p in (fe, host):
        if p and p.poll() is None:
            p.kill()
    sys.exit("%s\n--- front end:\n%s" % (why, "\n".join(out.seen if out else [])))


fe = host = out = None
with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "data"))
    env = dict(os.environ, HOME=work, HALVEC_DATA_DIR=os.path.join(work, "data"))
    host = subprocess.Popen([halvec, "--debug-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, cwd=work, text=True)
    m = re.match(r"Debugger: address (\S+) token (\S+)$", host.stderr.readline().strip())
    if not m:
        fail("no address and token on standard error")
    fe = subprocess.Popen([java, "-Xrs", "-cp", jar, "quorin.tbz.debugger.client.DbgClient", m.group(1), m.group(2)],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    out = Lines(fe.stdout, fail)
    host.stdin.write(PROGRAM)
    host.stdin.close()
    host_out = Lines(host.stdout, fail)

    def say(command):
        out.seen.append("> " + command)
        fe.stdin.write(command + "\n")
        fe.stdin.flush()

    out.expect(r"^attached", "attach")
    out.expect(r"^ready", "before the INSERT")
    say("go")
    out.expect(r"^ready", "before the empty block")
    say("break %s.bump 5" % OWNER.lower())
    out.expect(r"breakpoint set: %s\.BUMP line 5" % OWNER, "break on the stored procedure")
    say("go")
    # Over from the last line, then from END, comes back to the caller.
    out.expect(r"^ready", "before the first caller's run")
    say("go")
    out.expect(r"^stopped %s\.BUMP 5$" % OWNER, "the breakpoint in stored code")
    say("stack")
    out.expect(r"^#0 %s\.BUMP line 5$" % OWNER, "the stored frame")
    out.expect(r"^#1 CALLER line 4$", "the caller's frame")
    say("over")
    out.expect(r"^stopped %s\.BUMP 6$" % OWNER, "over to END")
    say("over")
    out.expect(r"^stopped CALLER 5$", "over from END into the caller")
    say("go")
    host_out.expect(r"^after stored r=1$", "the caller ran on")
    # Out from the breakpoint comes back to the caller as well.
    out.expect(r"^ready", "before the second caller's run")
    say("go")
    out.expect(r"^stopped %s\.BUMP 5$" % OWNER, "the breakpoint again")
    say("out")
    out.expect(r"^stopped CALLER 5$", "out into the caller")
    say("go")
    host_out.expect(r"^after stored r=1$", "the caller ran on again")
    # The query may call stored code: it waits at ready as a run does.
    out.expect(r"^ready", "before the query")
    say("go")
    host_out.expect(r"^ +120$", "both calls' work was kept")
    out.expect(r"^quitting$", "the session's end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
print("ok")
