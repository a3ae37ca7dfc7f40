#!/usr/bin/env python3
"""A front end that quits leaves halvec --debug-server debuggable: quitting
at a stop lets the run go on without the front end's breakpoints; the
program hands out a new token (the old one is refused) and breakpoints set
at the prompt stop there again; a second front end attaches with the new
token, stops the program, and when it quits at that stop the prompt's own
breakpoint stops the run. Every wait is bounded."""
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
PROCEDURE = """PROCEDURE p IS
  x NUMBER := 1;
BEGIN
  x := x + 1;
  TEXT_IO.PUT_LINE('x=' || x);
END;
"""




procs = []
streams = []


def fail(why):
    for p in procs:
        if p.poll() is None:
            p.kill()
    sys.exit("%s\n%s" % (why, "\n".join("--- %s:\n%s" % (s.name, "\n".join(s.seen)) for s in streams)))


def front_end(address, token, name):
    fe = subprocess.Popen([java, "-Xrs", "-cp", jar, "quorin.tbz.debugger.client.DbgClient", address, token],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    procs.append(fe)
    out = Lines(fe.stdout, fail, name)
    streams.append(out)

    def say(command):
        out.seen.append("> " + command)
        fe.stdin.write(command + "\n")
        fe.stdin.flush()

    return fe, out, say


with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "data"))
    env = dict(os.environ, HOME=work, HALVEC_DATA_DIR=os.path.join(work, "data"))
    host = subprocess.Popen([halvec, "--debug-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, cwd=work, text=True)
    procs.append(host)
    err = Lines(host.stderr, fail, "halvec stderr")
    out = Lines(host.stdout, fail, "halvec stdout")
    streams += [err, out]

    def type_in(text):
        out.seen.append("> " + text.rstrip("\n").replace("\n", "\n> "))
        host.stdin.write(text if text.endswith("\n") else text + "\n")
        host.stdin.flush()

    address = r"^Debugger: address (\S+) token (\S+)$"
    m = re.match(address, err.expect(address, "the first address"))
    fe1, fe1_out, say1 = front_end(m.group(1), m.group(2), "first front end")
    fe1_out.expect(r"^attached", "the first attach")
    type_in(PROCEDURE)
    type_in("BEGIN p; END;")
    fe1_out.expect(r"^ready", "before the first run")
    say1("break p 4")
    say1("go")
    fe1_out.expect(r"^stopped P 4$", "the first front end's stop")
    say1("quit")
    fe1_out.expect(r"^detached", "quit at a stop")
    if fe1.wait(timeout=120) != 0:
        fail("the first front end ended with %d" % fe1.returncode)
    out.expect(r"^x=2$", "the run went on without the front end")
    m2 = re.match(address, err.expect(address, "a new address after the quit"))
    if m2.group(2) == m.group(2):
        fail("the token was handed out again")

    # The prompt debugs again; the front end's breakpoint at line 4 went
    # with it.
    type_in(".break procedure p line 5")
    out.expect(r"Breakpoint #\d+ set at P line 5", "a breakpoint at the prompt")
    type_in(".execute procedure p")
    out.expect(r"Breakpoint #\d+ reached in P at line 5\.$", "the prompt's stop", refuse=r"at line 4")
    type_in(".go")
    out.expect(r"^x=2$", "the run went on from the prompt's stop")

    # The old token opens nothing; the new one attaches.
    stale, stale_out, _ = front_end(m.group(1), m.group(2), "front end with the old token")
    if stale.wait(timeout=120) != 2:
        fail("the old token was not refused (status %d)" % stale.returncode)
    fe2, fe2_out, say2 = front_end(m2.group(1), m2.group(2), "second front end")
    fe2_out.expect(r"^attached", "the second attach")
    type_in("BEGIN p; END;")
    fe2_out.expect(r"^ready", "the second front end before the run")
    say2("break p 4")
    say2("go")
    fe2_out.expect(r"^stopped P 4$", "the second front end's stop")
    say2("quit")
    fe2_out.expect(r"^detached", "the second quit at a stop")
    # Left alone at line 4, the run meets the prompt's breakpoint.
    out.expect(r"Breakpoint #\d+ reached in P at line 5\.$", "the prompt's stop after the second quit")
    type_in(".go")
    out.expect(r"^x=2$", "the run ended")
    type_in(".quit noconfirm")
    host.stdin.close()
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
    if fe2.wait(timeout=120) != 0:
        fail("the second front end ended with %d" % fe2.returncode)
print("ok")
