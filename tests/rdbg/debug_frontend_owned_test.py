#!/usr/bin/env python3
"""Breakpoints of the shipped front end belong to it: a stored procedure
made again keeps one breakpoint per line, which delete ends for good; after
quit none of them stops the program at its prompt, and the runs change the
rows as they would without a debugger. Every wait is bounded."""
import getpass
import os
import re
import subprocess
import sys
import tempfile

from frontend_lines import Lines

halvec, java, jar = sys.argv[1:4]
OWNER = getpass.getuser().upper()
BUMP = """CREATE OR REPLACE PROCEDURE bump(p_id NUMBER, amt NUMBER) IS
  old NUMBER;
BEGIN
  SELECT bal INTO old FROM accounts WHERE id = p_id;
  UPDATE accounts SET bal = bal + amt WHERE id = p_id;
END;
/
"""
PROGRAM = """CREATE TABLE accounts (id NUMBER, bal NUMBER);
INSERT INTO accounts VALUES (1, 100);
""" + BUMP + """PROCEDURE inner(n IN NUMBER, k OUT NUMBER) IS
BEGIN
  k := n * 2;
END;
/
BEGIN bump(1, 10); END;
""" + BUMP + """.show actions
BEGIN bump(1, 10); END;
BEGIN bump(1, 10); END;
DECLARE r NUMBER; BEGIN inner(1, r); END;
.show actions
BEGIN bump(1, 10); END;
DECLARE r NUMBER; BEGIN inner(2, r); TEXT_IO.PUT_LINE('inner ran r=' || r); END;
.show actions
SELECT bal + 1000 AS bal_after FROM accounts;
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
    out.expect(r"^ready", "before the first call")
    say("break %s.bump 4" % OWNER.lower())
    out.expect(r"breakpoint set", "break on the stored procedure")
    say("break inner 3")
    out.expect(r"breakpoint set", "break on the client procedure")
    say("go")
    out.expect(r"^stopped %s\.BUMP 4$" % OWNER, "the first stop")
    say("go")
    # Made again, the procedure keeps the one breakpoint (placed again
    # before the next run), not a second copy beside it.
    host_out.expect(r"^Actions:", "the list after the replace")
    host_out.expect(r"Procedure Body INNER at line 3", "the client breakpoint", refuse=r"BUMP")
    out.expect(r"^ready", "before the second call")
    say("go")
    out.expect(r"^stopped %s\.BUMP 4$" % OWNER, "the stop after the replace")
    say("delete %s.bump 4" % OWNER.lower())
    out.expect(r"breakpoint deleted", "delete")
    say("go")
    out.expect(r"^ready", "before the third call")
    say("go")
    out.expect(r"^ready", "before the client call", refuse=r"^stopped %s\.BUMP" % OWNER)
    say("go")
    out.expect(r"^stopped INNER 3$", "the client stop")
    say("quit")
    out.expect(r"^detached", "quit")
    host_out.expect(r"^Actions:", "the list after quit", refuse=r"Breakpoint #")
    host_out.expect(r"^inner ran r=4$", "the client call ran through", refuse=r"reached|Breakpoint #")
    host_out.expect(r"^Actions:", "the last list", refuse=r"Breakpoint #")
    host_out.expect(r"^ +1140$", "every call's work", refuse=r"reached|Breakpoint #")
    if host.wait(timeout=120) != 0:
        fail("halvec ended with %d" % host.returncode)
    fe.wait(timeout=120)
print("ok")
