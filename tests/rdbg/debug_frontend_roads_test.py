#!/usr/bin/env python3
"""The shipped command-line front end on the roads a user takes around a
stop: breakpoint and watch commands typed while the program runs are kept
and sent at its next wait, and the lists answer at any time; a second front
end is told that another one is attached; duplicates, frames and
breakpoints that do not exist are refused with what is wrong; `set 1 x := 8`
names frame #1; a bare name of a stored unit finds it; and a program killed
under the front end is reported as gone with a failing status. Every wait is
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
PROGRAM = """CREATE TABLE emp (id NUMBER, sal NUMBER);
CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS
  old NUMBER;
BEGIN
  SELECT sal INTO old FROM emp WHERE id = p_id;
  UPDATE emp SET sal = sal + amt WHERE id = p_id;
END;
/
.create number hv
BEGIN :hv := 41; INSERT INTO emp VALUES (1, 100); END;
PROCEDURE p(n IN NUMBER) IS
  x NUMBER := 1;
BEGIN
  x := x + n;
  TEXT_IO.PUT_LINE('x=' || x || ' n=' || n);
END;
PROCEDURE outer IS
  y NUMBER := 5;
BEGIN
  p(3);
  TEXT_IO.PUT_LINE('y=' || y);
END;
BEGIN outer; END;
BEGIN bump(1, 10); END;
SELECT sal FROM emp;
"""

procs = []
out = None


def fail(why):
    for p in procs:
        if p.poll() is None:
            p.kill()
    sys.exit("%s\n--- front end:\n%s" % (why, "\n".join(out.seen if out else [])))


def front_end(address, token):
    return subprocess.Popen([java, "-Xrs", "-cp", jar, "quorin.tbz.debugger.client.DbgClient", address, token],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def program(work):
    host = subprocess.Popen([halvec, "--debug-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, cwd=work, text=True)
    procs.append(host)
    m = re.match(r"Debugger: address (\S+) token (\S+)$", host.stderr.readline().strip())
    if not m:
        fail("no address and token on standard error")
    return host, m.group(1), m.group(2)


with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "data"))
    env = dict(os.environ, HOME=work, HALVEC_DATA_DIR=os.path.join(work, "data"))
    host, address, token = program(work)
    fe = front_end(address, token)
    procs.append(fe)
    out = Lines(fe.stdout, fail)

    def say(command):
        out.seen.append("> " + command)
        fe.stdin.write(command + "\n")
        fe.stdin.flush()

    out.expect(r"^attached", "attach")
    # A second front end, with the right token, while the first is attached.
    second = subprocess.run([java, "-Xrs", "-cp", jar, "quorin.tbz.debugger.client.DbgClient", address, token],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    if second.returncode != 2 or "another front end is attached" not in second.stderr:
        fail("the second front end was not told why (%d): %s %s"
             % (second.returncode, second.stdout, second.stderr))

    # The program has no input yet: it runs (waits at its prompt). The lists
    # answer; breakpoints are kept for its next wait.
    say("breakpoints")
    out.expect(r"^no breakpoints$", "the list while the program runs")
    say("watch :hv")
    out.expect(r"^watch :hv added", "a watch while the program runs")
    say("break p 4")
    out.expect(r"^breakpoint taken: sent when the program next waits$", "a breakpoint while the program runs")
    say("breakpoints")
    out.expect(r"^  \(taken, not sent yet\) break p 4$", "the kept breakpoint listed")
    host.stdin.write(PROGRAM)
    host.stdin.flush()
    host_out = Lines(host.stdout, fail, "the program")

    out.expect(r"^ready", "before the block")
    out.expect(r"^breakpoint set: P line 4$", "the kept breakpoint sent at the wait")
    say("go")
    out.expect(r"^ready", "before the run of OUTER")
    # At ready a host variable's watch reads the host object.
    say("watches")
    out.expect(r"^watch :HV = 41$", "a host-variable watch at ready")
    for command, answer in [
            ("break p 4", r"^refused: there already is a breakpoint at P line 4$"),
            ("delete %s.bump 7" % OWNER.lower(), r"^refused: no breakpoint at %s\.BUMP line 7$" % OWNER),
            ("delete exception 1476", r"^refused: no breakpoint at exception 1476$"),
            # A bare name of a stored unit finds it.
            ("break bump 4", r"^breakpoint set: %s\.BUMP line 4 \(BUMP is a stored unit of %s\)$" % (OWNER, OWNER)),
            ("break procedure bump 4", r"^refused: there already is a breakpoint at %s\.BUMP line 4$" % OWNER)]:
        say(command)
        out.expect(answer, command)
    say("go")
    out.expect(r"^stopped P 4$", "the stop in P")
    out.expect(r"^watch :HV = 41$", "the watch at the stop")
    for command, answer in [
            # #2 is the typed block that calls OUTER.
            ("vars 3", r"^refused: there is no frame #3 \(the stack has #0 to #2\)$"),
            ("set #5 x := 1", r"^refused: there is no frame #5"),
            ("set 1 y := 8", r"^assigned$"),
            ("set x := 8", r"^assigned$"),
            ("help", r"^  set \[#FRAME\] NAME := VALUE")]:
        say(command)
        out.expect(answer, command)
    say("go")
    host_out.expect(r"^x=11 n=3$", "the assignment in frame #0")
    host_out.expect(r"^y=8$", "the assignment in frame #1")
    out.expect(r"^ready", "before the stored call")
    say("go")
    out.expect(r"^stopped %s\.BUMP 4$" % OWNER, "the stop found by the bare name")
    say("go")
    # The query may call stored code: it waits at ready as a run does.
    out.expect(r"^ready", "before the query")
    say("go")
    host_out.expect(r"^ +110$", "the stored call's work")

    # Killed at a stop: the front end says the program is gone and fails.
    host.stdin.write("BEGIN p(1); END;\n")
    host.stdin.flush()
    out.expect(r"^ready", "before the last run")
    say("go")
    out.expect(r"^stopped P 4$", "the last stop")
    host.kill()
    # The link ends at once, or under a request the stop made (the watch).
    out.expect(r"^The link to the program was lost: ", "the program killed",
               refuse=r"^quitting$")
    if fe.wait(timeout=120) == 0:
        fail("the front end ended with status 0 after the program was killed")
print("ok")
