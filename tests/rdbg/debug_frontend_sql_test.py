#!/usr/bin/env python3
"""The shipped command-line front end with stored code that SQL typed at the
prompt runs: a CALL and a query wait at ready, so breakpoints set between
runs stop them (one without a kind on a stored function too); a stop in
stored code a typed block called lists the block's frame, and a step out
stops in the block; a line breakpoint on a database trigger is refused with
the reason, and an exception stop in the trigger names it and shows its
frame and variables. Every wait is bounded."""
import getpass
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
OWNER = getpass.getuser().upper()
# Only the empty block's ready comes before the breakpoints are set.
PROGRAM = """CREATE TABLE items (id NUMBER, qty NUMBER);
CREATE OR REPLACE PROCEDURE p1(a NUMBER) IS
  v NUMBER;
BEGIN
  v := a * 2;
END;
/
CREATE OR REPLACE FUNCTION f1(a NUMBER) RETURN NUMBER IS
BEGIN
  RETURN a * 2;
END;
/
CREATE OR REPLACE TRIGGER items_ai AFTER INSERT ON items FOR EACH ROW
DECLARE
  v_msg VARCHAR2(100);
BEGIN
  v_msg := 'item ' || :NEW.id;
  v_msg := 1 / :NEW.qty;
END;
/
BEGIN NULL; END;
CALL p1(3);
SELECT f1(4) FROM dual;
BEGIN
  p1(1);
  TEXT_IO.PUT_LINE('after p1');
END;
/
INSERT INTO items VALUES (7, 0);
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
    out.expect(r"^ready", "before the empty block")
    for command, answer in [
            ("break %s.P1 4" % OWNER, r"^breakpoint set: %s\.P1 line 4$" % OWNER),
            # No kind: the stored unit's own kind (a function), not pending.
            ("break %s.F1 3" % OWNER, r"^breakpoint set: %s\.F1 line 3$" % OWNER),
            ("break block %s.ITEMS_AI 6" % OWNER,
             r"^refused: .*%s\.ITEMS_AI is a database trigger, not a program unit: it takes no breakpoint at a line"
             % OWNER),
            ("break exception 1476", r"^breakpoint set: exception 1476$")]:
        say(command)
        out.expect(answer, command, refuse=r"pending")
    say("go")

    out.expect(r"^ready", "before the CALL")
    say("go")
    out.expect(r"^stopped %s\.P1 4$" % OWNER, "the CALL's stop")
    say("go")

    out.expect(r"^ready", "before the query")
    say("go")
    out.expect(r"^stopped %s\.F1 3$" % OWNER, "the query's stop")
    say("vars")
    out.expect(r"^  A = 4 \(in\)$", "the function's argument")
    say("go")
    host_out.expect(r"^ +8$", "the query's row")

    out.expect(r"^ready", "before the block")
    say("go")
    out.expect(r"^stopped %s\.P1 4$" % OWNER, "the block's call")
    say("stack")
    out.expect(r"^#0 %s\.P1 line 4$" % OWNER, "the stored frame")
    block = out.expect(r"^#1 \S+ line 2$", "the block's frame").split()[1]
    say("out")
    out.expect(r"^stopped %s 3$" % re.escape(block), "out into the block")
    say("go")
    host_out.expect(r"^after p1$", "the block ran on")

    out.expect(r"^ready", "before the INSERT")
    say("go")
    out.expect(r"^stopped %s\.ITEMS_AI 6 \(exception 1476\)$" % OWNER, "the exception in the trigger")
    say("stack")
    out.expect(r"^#0 %s\.ITEMS_AI line 6$" % OWNER, "the trigger's frame")
    say("vars")
    out.expect(r"^  V_MSG = item 7$", "the trigger's variable")
    say("delete exception 1476")
    out.expect(r"^breakpoint deleted: exception 1476$", "the exception breakpoint goes")
    say("go")
    out.expect(r"^quitting$", "the session's end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
print("ok")
