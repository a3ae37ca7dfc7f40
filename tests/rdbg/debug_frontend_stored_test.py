#!/usr/bin/env python3
"""The shipped command-line front end debugs stored code of halvec
--debug-server, set up as a user would with nothing but the program started:
a breakpoint on an owner-qualified stored procedure whose SQL reads its
parameters stops there with the parameters shown; a step into a call of the
stored procedure from a client unit stops in the stored code (never in the
generated stub), the stack leaves the stub out, and stepping out returns to
the caller; the work of both calls is kept. A breakpoint moved off a line
without code is listed where it stands, one on a unit typed later stops
there, and a package's collection pages. A breakpoint on a stored procedure
the program does not hold yet, set while it is stopped in the caller, stops
in that run and the next. Every wait is bounded."""
import getpass
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
OWNER = getpass.getuser().upper()
# Each typed run waits at "ready" (the lone INSERT runs as a block too); the
# DDL does not. The breakpoint is set at the empty block's ready, once the
# procedure is there.
PROGRAM = """CREATE TABLE emp (id NUMBER, sal NUMBER);
INSERT INTO emp VALUES (1, 100);
CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS
BEGIN
  UPDATE emp SET sal = sal + amt WHERE id = p_id;
END;
BEGIN NULL; END;
BEGIN bump(1, 10); END;
PACKAGE pk IS TYPE tt IS TABLE OF NUMBER INDEX BY HVS_INTEGER; t tt; END pk;
PROCEDURE caller IS
BEGIN
  FOR i IN 1..12 LOOP pk.t(i) := i * 10; END LOOP;

  bump(1, 5);
  TEXT_IO.PUT_LINE('back in caller');
END;
BEGIN caller; END;
PROCEDURE later IS
  n NUMBER := 1;
BEGIN
  n := n + 1;
  TEXT_IO.PUT_LINE('later ' || n);
END;
BEGIN later; END;
CREATE OR REPLACE PROCEDURE credit(p_id NUMBER, amt NUMBER) IS
BEGIN
  UPDATE emp SET sal = sal + amt WHERE id = p_id;
END;
PROCEDURE payday IS
BEGIN
  TEXT_IO.PUT_LINE('payday');
  credit(1, 1000);
END;
BEGIN payday; END;
BEGIN payday; END;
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
    # A unit typed only later takes its breakpoint when it is compiled.
    say("break later 4")
    out.expect(r"breakpoint set: LATER line 4", "break on a unit not yet there")
    say("go")
    out.expect(r"^ready", "before the empty block")
    say("break %s.bump 3" % OWNER.lower())
    out.expect(r"breakpoint set: %s\.BUMP line 3" % OWNER, "break on the stored procedure")
    say("go")
    out.expect(r"^ready", "before the stored call")
    say("go")
    out.expect(r"^stopped %s\.BUMP 3$" % OWNER, "the stop in stored code")
    say("vars")
    out.expect(r"^  P_ID = 1 \(in\)$", "the first parameter")
    out.expect(r"^  AMT = 10 \(in\)$", "the second parameter")
    say("delete %s.bump 3" % OWNER.lower())
    out.expect(r"breakpoint deleted", "delete")
    say("go")
    out.expect(r"^ready", "before the caller's run")
    # A blank line carries no code: the breakpoint moves, and the list says
    # where it stands.
    say("break caller 4")
    out.expect(r"^breakpoint moved to CALLER line 5 \(line 4 has no code\)$", "the moved breakpoint")
    say("break caller 0")
    out.expect(r"^refused: line numbers start at 1$", "line 0")
    say("breakpoints")
    out.expect(r"^  LATER line 4$", "the list: the unit to come")
    line = out.expect(r"^  CALLER line", "the list: the moved one")
    if line != "  CALLER line 5":
        fail("the list shows the typed line, not the placed one: " + line)
    say("go")
    out.expect(r"^stopped CALLER 5$", "at the call")
    # A package's collection pages as a frame's does.
    say("package pk")
    out.expect(r"^  T \(collection of 12, the first 10 shown\)$", "the package's collection")
    say("more pk.t 11 2")
    out.expect(r"^  \S*11\S* = 110$", "the 11th element")
    out.expect(r"^  \S*12\S* = 120$", "the 12th element")
    say("into")
    out.expect(r"^stopped %s\.BUMP 3$" % OWNER, "stepped into the stored procedure, not its stub")
    say("stack")
    out.expect(r"^#0 %s\.BUMP line 3$" % OWNER, "the stored frame")
    line = out.expect(r"^#1 ", "the caller's frame")
    if line != "#1 CALLER line 5":
        fail("the stack shows the generated stub: " + line)
    say("vars")
    out.expect(r"^  AMT = 5 \(in\)$", "the parameter of the second call")
    say("out")
    out.expect(r"^stopped CALLER 6$", "stepped out to the caller")
    say("go")
    host_out.expect(r"^back in caller$", "the caller went on")
    out.expect(r"^ready", "before the run of the unit typed later")
    say("go")
    out.expect(r"^stopped LATER 4$", "the breakpoint set before the unit was there")
    say("go")
    host_out.expect(r"^later 2$", "the later unit ran on")
    # Stopped in the caller, a breakpoint goes on a stored procedure the
    # program has not shown yet.
    out.expect(r"^ready", "before the first payday")
    say("break payday 4")
    out.expect(r"breakpoint set: PAYDAY line 4", "break at the call")
    say("go")
    out.expect(r"^stopped PAYDAY 4$", "stopped at the call")
    say("break %s.credit 3" % OWNER.lower())
    out.expect(r"^breakpoint set: %s\.CREDIT line 3$" % OWNER, "break on a stored unit not held, at a stop")
    say("go")
    host_out.expect(r"^payday$", "the caller ran up to the call")
    out.expect(r"^stopped %s\.CREDIT 3$" % OWNER, "the stop in that run")
    say("vars")
    out.expect(r"^  AMT = 1000 \(in\)$", "the call's parameter")
    say("go")
    out.expect(r"^ready", "before the second payday")
    say("go")
    out.expect(r"^stopped PAYDAY 4$", "the caller's stop in the next run")
    say("go")
    out.expect(r"^stopped %s\.CREDIT 3$" % OWNER, "the stored stop in the next run")
    say("go")
    # The query may call stored code: it waits at ready as a run does.
    out.expect(r"^ready", "before the query")
    say("go")
    host_out.expect(r"^ +2115$", "every call's work was kept")
    out.expect(r"^quitting$", "the session's end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
print("ok")
