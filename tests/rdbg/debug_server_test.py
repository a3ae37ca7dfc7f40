#!/usr/bin/env python3
"""halvec --debug-server: the address and token on standard error let the
front-end client attach while silent connections hold the port, each
waiting on its own; the program's stop goes to it, and with no commands
on its input it lets the program go on. Every wait is bounded (a hang
guard)."""
import os
import re
import socket
import struct
import subprocess
import sys
import tempfile

halvec, java, jar = sys.argv[1:4]
PROGRAM = """PROCEDURE p IS
BEGIN
  TEXT_IO.PUT_LINE('one');
  TEXT_IO.PUT_LINE('two');
END;
.break procedure p line 3
.execute procedure p
.quit noconfirm
"""

with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "data"))
    env = dict(os.environ, HOME=work, HALVEC_DATA_DIR=os.path.join(work, "data"))
    host = subprocess.Popen([halvec, "--debug-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, cwd=work, text=True)
    line = host.stderr.readline()
    m = re.match(r"Debugger: address (\S+):(\d+) token (\S+)$", line.strip())
    if not m:
        host.kill()
        sys.exit("no address and token on standard error: %r" % line)
    waiting = host.stderr.readline()
    if "waiting for a front end" not in waiting or "Ctrl-C" not in waiting:
        host.kill()
        sys.exit("no waiting notice with how to stop: %r" % waiting)
    # Peers that connect and say nothing do not keep the front end out.
    silent = [socket.create_connection((m.group(1), int(m.group(2))), timeout=120) for _ in range(3)]
    # A wrong token is refused; the host keeps waiting for the right one.
    wrong = subprocess.run([java, "-Xrs", "-cp", jar, "quorin.tbz.debugger.client.DbgClient", m.group(1),
                            m.group(2), "0" * 48], capture_output=True, text=True, timeout=120)
    if wrong.returncode == 0 or "refused" not in wrong.stderr:
        host.kill()
        sys.exit("a wrong token was not refused: %s %s" % (wrong.stdout, wrong.stderr))
    fe = subprocess.Popen([java, "-Xrs", "-cp", jar, "quorin.tbz.debugger.client.DbgClient", m.group(1), m.group(2),
                           m.group(3)], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True)
    out, err = host.communicate(PROGRAM, timeout=300)
    fe_out, fe_err = fe.communicate(timeout=120)
    if host.returncode != 0 or "one\ntwo\n" not in out:
        sys.exit("the program did not run through: rc %d\n%s\n%s" % (host.returncode, out, err))
    if "attached" not in fe_out or "stopped P 3" not in fe_out or "quitting" not in fe_out:
        sys.exit("the front end did not see the stop: %s\n%s" % (fe_out, fe_err))
# The silent peers were still waiting when the front end got in: each is
# refused because another front end attached, not for its own silence.
for s in silent:
    head = s.recv(4, socket.MSG_WAITALL)
    body = s.recv(struct.unpack(">I", head)[0], socket.MSG_WAITALL)
    kind, _, marker, n = struct.unpack(">BIBI", body[:10])
    reason = body[10:10 + n].decode()
    if kind != 0x83 or reason != "another front end is attached":
        sys.exit("a silent connection was not refused as expected: %r" % body)
    s.close()
print("ok")
