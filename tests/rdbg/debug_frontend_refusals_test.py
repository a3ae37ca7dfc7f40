#!/usr/bin/env python3
"""The shipped front end's wrong-input answers name the argument and the
reason: an unknown name, a value of the wrong type, an expression where a
value is assigned, a package variable not there, a negative exception
number; break and delete typed between runs are checked as they are typed;
every command gets an answer (unwatch of an unknown watch, watch of a host
variable at ready). Nothing refused changes the program: its output after
the run is the unchanged program's."""
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
PROGRAM = """.create number hv
PACKAGE pk IS
  counter NUMBER := 0;
END pk;
PROCEDURE inner(n IN NUMBER, k OUT NUMBER) IS
BEGIN
  k := n * 2;
  pk.counter := pk.counter + 1;
END;
PROCEDURE p IS
  x NUMBER := 1;
  r NUMBER;
BEGIN
  FOR i IN 1..2 LOOP
    x := x + i;
    inner(x, r);
    TEXT_IO.PUT_LINE('i=' || i || ' x=' || x || ' r=' || r || ' c=' || pk.counter);
  END LOOP;
END;
BEGIN p; END;
BEGIN NULL; END;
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
    out.expect(r"^ready", "before the run")
    say("break p 6")
    out.expect(r"^breakpoint set: P line 6", "the breakpoint")
    say("go")
    out.expect(r"^stopped P 6$", "the stop before the package is touched")
    for command, answer in [
        ("set x := 'text'", r"^refused: .*'text' is no value for X, a NUMBER\.$"),
        ("set nosuch := 1", r"^refused: .*There is no variable NOSUCH in frame #0\.$"),
        ("set x := x + 1", r"^refused: .*x \+ 1 is not one value: .*never an expression\.$"),
        ("setwatch nosuch := 1", r"^refused: .*There is no variable NOSUCH in frame #0\.$"),
        ("setwatch x := 'abc'", r"^refused: .*'abc' is no value for X, a NUMBER\.$"),
        ("setwatch pk.counter := 5", r"^refused: .*no package PK is instantiated\.$"),
        ("unwatch nosuch", r"^no such watch$"),
        ("break exception -1", r"^refused: not an exception number: -1 \(exception numbers start at 1\)$"),
    ]:
        say(command)
        out.expect(answer, command, refuse=r"^assigned$|^breakpoint set")
    say("go")
    out.expect(r"^stopped P 6$", "the second round")
    for command, answer in [
        ("setwatch pk.nosuch := 1", r"^refused: .*There is no variable NOSUCH in package PK\.$"),
        ("setwatch pk.counter := 'abc'", r"^refused: .*'abc' is no value for PK\.COUNTER"),
    ]:
        say(command)
        out.expect(answer, command, refuse=r"^assigned$")
    say("delete p 6")
    out.expect(r"^breakpoint deleted", "the breakpoint deleted")
    say("go")
    host_out.expect(r"^i=2 x=4 r=8 c=2$", "the program's output unchanged by the refusals")
    out.expect(r"^ready", "before the second block")
    # Between runs: checked as typed, never left pending.
    for command, answer in [
        ("break exception abc", r"^refused: not an exception number: abc$"),
        ("break p x", r"^refused: not a line number: x$"),
        ("break exception 0", r"^refused: not an exception number: 0 "),
        ("watch :hv", r"^watch :HV = NULL$"),
        ("watch x", r"^watch x: shown at the next stop$"),
        ("breakpoints", r"^no breakpoints$"),
    ]:
        say(command)
        out.expect(answer, command, refuse=r"taken: sent when|^  \(taken")
    say("go")
    out.expect(r"^quitting$", "the session's end", refuse=r"^refused")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    host.wait(timeout=120)
print("ok")
