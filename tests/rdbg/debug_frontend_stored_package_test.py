#!/usr/bin/env python3
"""The shipped command-line front end debugs a stored package whose body
uses its specification's variables, against halvec --debug-server: a
breakpoint in the body stops there; the stored package is listed (and
nothing of the stored-call machinery) and its variables are shown and
watched with their values in the database; a parameter is watched; an IN
parameter is refused as read-only by set and by setwatch; a local of the
stored frame is assigned and the program goes on with the new value."""
import getpass
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
OWNER = getpass.getuser().upper()
PROGRAM = """CREATE TABLE emp (id NUMBER, sal NUMBER);
INSERT INTO emp VALUES (1, 100);
CREATE OR REPLACE PACKAGE payroll IS
  total NUMBER := 0;
  PROCEDURE give(p_id NUMBER, amt NUMBER);
END;
/
CREATE OR REPLACE PACKAGE BODY payroll IS
  hidden NUMBER := 7;
  PROCEDURE give(p_id NUMBER, amt NUMBER) IS
    old NUMBER;
  BEGIN
    SELECT sal INTO old FROM emp WHERE id = p_id;
    UPDATE emp SET sal = old + amt WHERE id = p_id;
    total := total + amt;
  END;
END;
/
BEGIN payroll.give(1, 10); END;
BEGIN payroll.give(1, 10); END;
SELECT sal FROM emp;
.quit noconfirm
"""


def fail(why):
    global fe, host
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
    out.expect(r"^ready", "before the first call")
    say("go")
    out.expect(r"^ready", "before the second call")
    say("break body %s.payroll 7" % OWNER.lower())
    out.expect(r"^breakpoint set: %s\.PAYROLL line 7$" % OWNER, "break in the package body")
    say("go")
    out.expect(r"^stopped %s\.PAYROLL 7 in PAYROLL\.GIVE$" % OWNER, "the stop in the body")
    say("packages")
    out.expect(r"^  PAYROLL$", "the stored package listed", refuse=r"STPROC|no instantiated")
    say("package payroll")
    out.expect(r"^  TOTAL = 10$", "the specification's variable, as the database holds it")
    out.expect(r"^  HIDDEN = 7$", "the body's variable")
    say("watch payroll.total")
    out.expect(r"^watch PAYROLL\.TOTAL = 10$", "a watched package variable")
    say("watch amt")
    out.expect(r"^watch AMT = 10$", "a watched parameter")
    say("set amt := 50")
    out.expect(r"^refused: .*AMT is an IN parameter: it is read-only\.$", "set on an IN parameter")
    say("setwatch amt := 50")
    out.expect(r"^refused: .*AMT is an IN parameter: it is read-only\.$", "setwatch on an IN parameter")
    say("set old := 7")
    out.expect(r"^assigned$", "set on a stored local")
    say("vars")
    out.expect(r"^  AMT = 10 \(in\)$", "the parameter unchanged")
    out.expect(r"^  OLD = 7$", "the local assigned")
    say("go")
    # The query may call stored code: it waits at ready as a run does.
    out.expect(r"^ready", "before the query")
    say("go")
    host_out.expect(r"^ +17$", "the call went on with the assigned value")
    out.expect(r"^quitting$", "the session's end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
print("ok")
