#!/usr/bin/env python3
"""The shipped front end's watch on a stored package variable reads the
value the database holds at every kind of stop: in the package body, and
at stops in the client procedure that calls it, where the program's own
copy of the specification never stands in for it; setwatch there assigns
the database's variable. The package's total after the run is the one the
watch followed."""
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
PROGRAM = """CREATE TABLE accounts (id NUMBER, bal NUMBER);
INSERT INTO accounts VALUES (1, 100);
CREATE OR REPLACE PACKAGE payroll IS
  total NUMBER := 0;
  PROCEDURE give(p_id NUMBER, amt NUMBER);
END;
/
CREATE OR REPLACE PACKAGE BODY payroll IS
  PROCEDURE give(p_id NUMBER, amt NUMBER) IS
    k NUMBER := 0;
  BEGIN
    UPDATE accounts SET bal = bal + amt WHERE id = p_id;
    k := amt;
    total := total + k;
  END;
END;
/
CREATE OR REPLACE FUNCTION payroll_total RETURN NUMBER IS
BEGIN
  RETURN payroll.total;
END;
/
PROCEDURE caller IS
  r NUMBER := 1;
BEGIN
  payroll.give(1, 10);
  r := r + 1;
  payroll.give(1, 10);
  TEXT_IO.PUT_LINE('caller r=' || r);
END;
BEGIN caller; TEXT_IO.PUT_LINE('total=' || payroll_total); END;
SELECT bal FROM accounts;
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
    out.expect(r"^ready", "before the block")
    say("break body root.payroll 8")
    out.expect(r"^breakpoint set", "break in the body")
    say("break caller 5")
    out.expect(r"^breakpoint set", "break in the caller")
    say("watch payroll.total")
    say("go")
    out.expect(r"^stopped ROOT\.PAYROLL 8 in PAYROLL\.GIVE$", "the first stop in the body")
    out.expect(r"^watch PAYROLL\.TOTAL = 10$", "the watch in the body")
    say("go")
    out.expect(r"^stopped CALLER 5$", "the stop in the caller")
    # Never the 0 of a copy: the database's value, or a plain refusal.
    line = out.expect(r"^watch PAYROLL\.TOTAL", "the watch in the caller")
    if line != "watch PAYROLL.TOTAL = 10":
        fail("the watch in the caller read %r" % line)
    # Assigned through the watch there: the database's package takes it.
    say("setwatch payroll.total := 100")
    out.expect(r"^assigned$", "setwatch in the caller")
    say("watches")
    out.expect(r"^watch PAYROLL\.TOTAL = 100$", "the watch after setwatch")
    say("go")
    out.expect(r"^stopped ROOT\.PAYROLL 8 in PAYROLL\.GIVE$", "the second stop in the body")
    out.expect(r"^watch PAYROLL\.TOTAL = 110$", "the watch in the body again")
    say("go")
    host_out.expect(r"^total=110$", "the package's total after the run")
    out.expect(r"^ready", "before the query")
    say("go")
    host_out.expect(r"^ +120$", "both calls changed the row")
    out.expect(r"^quitting$", "the session's end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    host.wait(timeout=120)
print("ok")
