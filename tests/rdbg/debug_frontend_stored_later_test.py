#!/usr/bin/env python3
"""The shipped command-line front end and stored units made after its
breakpoints: a breakpoint on a stored procedure that does not exist yet is
reported as pending and stops once the procedure is created and called; an
exception breakpoint stops once where stored code raises, not again in the
hidden call machinery on the way out; a step into a stored package's
subprogram names the subprogram, as a breakpoint's stop does. Every wait is
bounded."""
import getpass
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
OWNER = getpass.getuser().upper()
PROGRAM = """BEGIN NULL; END;
CREATE TABLE emp (id NUMBER, sal NUMBER);
INSERT INTO emp VALUES (1, 100);
CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS
  old NUMBER;
BEGIN
  SELECT sal INTO old FROM emp WHERE id = p_id;
  UPDATE emp SET sal = sal + amt WHERE id = p_id;
END;
/
BEGIN bump(1, 10); END;
CREATE OR REPLACE PROCEDURE divz(n NUMBER) IS
  r NUMBER;
BEGIN
  r := 1 / n;
END;
/
BEGIN divz(0); END;
CREATE OR REPLACE PACKAGE acct IS
  PROCEDURE pay(n NUMBER);
END;
/
CREATE OR REPLACE PACKAGE BODY acct IS
  PROCEDURE pay(n NUMBER) IS
  BEGIN
    UPDATE emp SET sal = sal + n WHERE id = 1;
  END;
END;
/
PROCEDURE caller IS
BEGIN
  acct.pay(1);
END;
BEGIN caller; END;
SELECT sal FROM emp;
.quit noconfirm
"""

fe = host = out = None


def fail(why):
    for p in (fe, host):
        if p and p.poll() is None:
            p.kill()
    sys.exit("%s\n--- front end:\n%s" % (why, "\n".join(out.seen if out else [])))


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
    host_out = Lines(host.stdout, fail, "the program")

    def say(command):
        out.seen.append("> " + command)
        fe.stdin.write(command + "\n")
        fe.stdin.flush()

    out.expect(r"^attached", "attach")
    out.expect(r"^ready", "before the empty block")
    say("break %s.bump 5" % OWNER.lower())
    out.expect(r"^breakpoint set: %s\.BUMP line 5 \(pending: %s\.BUMP is not stored yet; it stops there once it "
               r"is created\)$" % (OWNER, OWNER), "the breakpoint on a procedure not created yet")
    say("break exception 1476")
    out.expect(r"^breakpoint set: exception 1476$", "the exception breakpoint")
    say("go")
    out.expect(r"^ready", "before the INSERT")
    say("go")
    out.expect(r"^ready", "before the call of the procedure created since")
    say("go")
    out.expect(r"^stopped %s\.BUMP 5$" % OWNER, "the stop in the procedure created after its breakpoint")
    say("vars")
    out.expect(r"^  OLD = 100$", "the line before ran")
    say("go")
    out.expect(r"^ready", "before the call that divides by zero")
    say("go")
    out.expect(r"^stopped %s\.DIVZ 4 \(exception 1476\)$" % OWNER, "the exception's stop in stored code")
    say("go")
    host_out.expect(r"Unhandled exception 1476", "the exception goes on to the caller",
                    refuse=r"^ +\d+$")
    out.expect(r"^ready", "before the caller of the stored package", refuse=r"^stopped")
    say("break caller 3")
    out.expect(r"^breakpoint set: CALLER line 3$", "the breakpoint at the package's call")
    say("go")
    out.expect(r"^stopped CALLER 3$", "at the call")
    say("into")
    out.expect(r"^stopped %s\.ACCT 4 in ACCT\.PAY$" % OWNER, "the step into the stored package's subprogram")
    say("stack")
    out.expect(r"^#0 %s\.ACCT\.PAY line 4$" % OWNER, "the stored frame names its subprogram")
    say("go")
    # The query may call stored code: it waits at ready as a run does.
    out.expect(r"^ready", "before the query")
    say("go")
    host_out.expect(r"^ +111$", "the work of every call was kept")
    out.expect(r"^quitting$", "the end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
print("ok")
