#!/usr/bin/env python3
"""The shipped command-line front end debugs a program of halvec
--debug-server as a user would: breakpoints, watches, step over, into and
out, the stack, frame and package variables, assignments (the program's
output shows them), a refused assignment with its reason, abort at a
breakpoint (the run ends with 6543 and the next run is not stopped there),
and deleting a breakpoint. Every wait is bounded (a hang guard)."""
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
PROGRAM = """PACKAGE pkg IS
  counter NUMBER := 0;
  PROCEDURE bump;
END pkg;
PACKAGE BODY pkg IS
  PROCEDURE bump IS
  BEGIN
    counter := counter + 1;
  END;
END pkg;
PROCEDURE work IS
  n NUMBER := 40;
BEGIN
  n := n + 1;
  pkg.bump;
  n := n * 2;
  TEXT_IO.PUT_LINE('n=' || n);
  pkg.bump;
  TEXT_IO.PUT_LINE('c=' || pkg.counter);
END;
PROCEDURE spin IS
  k NUMBER := 0;
BEGIN
  LOOP
    k := k + 1;
  END LOOP;
END;
.execute procedure work
.execute procedure spin
.execute procedure work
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
    out.expect(r"^ready", "before the first run")
    say("break work 4")
    out.expect(r"breakpoint set: WORK line 4", "break")
    say("break spin 5")
    out.expect(r"breakpoint set: SPIN line 5", "break in spin")
    say("watch n")
    say("go")
    out.expect(r"^stopped WORK 4$", "at the breakpoint")
    out.expect(r"(?i)^watch N = 40$", "the watch at the stop")
    say("vars")
    out.expect(r"^  N = 40$", "the frame's variables")
    say("set n := 100")
    out.expect(r"^assigned$", "assign")
    say("set nosuch := 1")
    out.expect(r"^refused: .*There is no variable NOSUCH in frame #0\.$", "a refused assignment says what")
    say("over")
    out.expect(r"^stopped WORK 5$", "stepped over")
    out.expect(r"(?i)^watch N = 101$", "the assigned value, one step on")
    # Into the call (the package's initialisation may come first).
    for _ in range(3):
        say("into")
        line = out.expect(r"^stopped ", "stepped into")
        if "in PKG.BUMP" in line:
            break
    else:
        fail("step into never reached PKG.BUMP")
    say("stack")
    out.expect(r"^#0 PKG\.BUMP line", "the stack's innermost frame")
    out.expect(r"^#1 WORK line 5$", "the caller")
    say("out")
    out.expect(r"^stopped WORK 6$", "stepped out")
    say("packages")
    out.expect(r"^  PKG$", "the package list")
    say("package pkg")
    out.expect(r"^  COUNTER = 1$", "the package's variables")
    say("setpkg pkg counter := 10")
    out.expect(r"^assigned$", "assign in the package")
    say("watch pkg.counter")
    out.expect(r"(?i)^watch PKG\.COUNTER = 10$", "a package watch")
    say("go")
    host_out.expect(r"^n=202$", "the frame assignment took effect")
    host_out.expect(r"^c=11$", "the package assignment took effect")

    out.expect(r"^ready", "before spin")
    say("go")
    out.expect(r"^stopped SPIN 5$", "the breakpoint in the loop")
    say("abort")
    out.expect(r"^abort: the run ends$", "abort")
    # The next event is the third run's start, not the loop's breakpoint.
    line = out.expect(r"^(ready|stopped)", "after the abort")
    if not line.startswith("ready"):
        fail("the aborted run stopped again: " + line)
    say("delete work 4")
    out.expect(r"breakpoint deleted: WORK line 4", "delete")
    say("go")
    host_out.expect(r"^n=82$", "the third run went through")
    out.expect(r"^quitting$", "the session's end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
    err = host.stderr.read()
    while True:
        line = host_out.q.get(timeout=120)
        if line is None:
            break
        host_out.seen.append(line)
    if "6543" not in err and not any("6543" in l for l in host_out.seen):
        fail("the aborted run did not end with 6543:\n" + err)
print("ok")
