#!/usr/bin/env python3
"""The shipped command-line front end browses and assigns the host objects
of halvec --debug-server: the session's host variables (as :NAME) and its
connection. At a stop in a procedure that reads and writes host variables
the list shows their values of the moment; an assignment is seen by the
running code; a value that does not fit, a read-only object and an unknown
name are refused with their reasons; a host variable made later shows at
the next wait; :NAME watches read the variables. Every wait is bounded."""
import getpass
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
PROGRAM = """.create number hv
.create char s length 5
BEGIN :hv := 41; :s := 'abc'; END;
PROCEDURE bumphv IS
BEGIN
  :hv := :hv + 1;
  TEXT_IO.PUT_LINE('hv=' || :hv || ' s=' || :s);
END;
BEGIN bumphv; END;
.create number later_hv
BEGIN NULL; END;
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

    def listing(what):
        """The lines of one `objects` answer, up to the connection's."""
        say("objects")
        lines = []
        while True:
            line = out.expect(r"^  \S", what)
            lines.append(line.strip())
            if line.startswith("  CONNECTION"):
                return lines

    out.expect(r"^attached", "attach")
    out.expect(r"^ready", "before the first block")
    got = listing("the objects before any run")
    want = [":HV = NULL", ":S = NULL", "CONNECTION = connected as %s" % getpass.getuser().upper()]
    if got != want:
        fail("the first listing is %r, not %r" % (got, want))
    say("go")
    out.expect(r"^ready", "before the procedure's run")
    say("break bumphv 4")
    out.expect(r"breakpoint set", "the breakpoint")
    say("go")
    out.expect(r"^stopped BUMPHV 4$", "the stop")
    got = listing("the objects at the stop")
    if got[:2] != [":HV = 42", ":S = abc"]:
        fail("the stop's listing is %r" % got)
    say("watch :hv")
    out.expect(r"^watch :HV = 42$", "a host-variable watch")
    # Assignments: the running code reads them; bad ones say why.
    say("setobj :hv := 7")
    out.expect(r"^assigned$", "the number's assignment")
    say("setobj :s := 'it''s'")
    out.expect(r"^assigned$", "the text's assignment")
    for command, reason in [("setobj :hv := seven", r"^refused: .*HV cannot take the value seven\.$"),
                            ("setobj :s := 'far too long'", r"^refused: .*S cannot take the value"),
                            ("setobj connection := elsewhere", r"^refused: .*CONNECTION cannot be assigned\.$"),
                            ("setobj :nothing := 1", r"^refused: no host object :nothing$"),
                            ("objects :hv", r"^no children$")]:
        say(command)
        out.expect(reason, command)
    got = listing("the objects after the assignments")
    if got[:2] != [":HV = 7", ":S = it's"]:
        fail("the listing after the assignments is %r" % got)
    say("watches")
    out.expect(r"^watch :HV = 7$", "the watch after the assignment")
    say("go")
    host_out.expect(r"^hv=7 s=it's$", "the procedure read the assigned values")
    out.expect(r"^ready", "before the last block")
    got = listing("the objects after a new host variable")
    if ":LATER_HV = NULL" not in got:
        fail("the variable made since the last wait is missing: %r" % got)
    say("go")
    out.expect(r"^quitting$", "the session's end")
    fe.stdin.close()
    if fe.wait(timeout=120) != 0:
        fail("the front end ended with %d" % fe.returncode)
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
print("ok")
