#!/usr/bin/env python3
"""halvec --debug-server holds no more than a greeting needs for each
connection that has not yet shown the token: 64 peers that each declare a
16 MiB first packet and send all of it but one byte leave the program's
resident memory about where it was, and the real front end still attaches
afterwards."""
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading

halvec, java, jar = sys.argv[1:4]
PEERS = 64
DECLARED = 16 << 20


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) // 1024
    return 0


def flood(host, port, done):
    chunk = b"\0" * (1 << 20)
    try:
        with socket.create_connection((host, port), timeout=30) as s:
            s.sendall(DECLARED.to_bytes(4, "big"))
            left = DECLARED - 1
            while left > 0:
                n = min(left, len(chunk))
                s.sendall(chunk[:n])
                left -= n
            done.append("sent")
    except OSError:
        done.append("refused")  # the server closed the connection early: what is wanted


with tempfile.TemporaryDirectory() as work:
    os.makedirs(os.path.join(work, "data"))
    env = dict(os.environ, HOME=work, HALVEC_DATA_DIR=os.path.join(work, "data"))
    prog = subprocess.Popen([halvec, "--debug-server"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, cwd=work, text=True)
    try:
        m = re.match(r"Debugger: address (\S+):(\d+) token (\S+)$", prog.stderr.readline().strip())
        if not m:
            sys.exit("no address and token on standard error")
        host, port, token = m.group(1), int(m.group(2)), m.group(3)
        before = rss_mb(prog.pid)
        done = []
        peers = [threading.Thread(target=flood, args=(host, port, done)) for _ in range(PEERS)]
        for t in peers:
            t.start()
        for t in peers:
            t.join(timeout=300)
        after = rss_mb(prog.pid)
        grown = after - before
        print("resident %d MB before, %d MB after %d peers (%s)" % (before, after, PEERS,
                                                                   ", ".join(sorted(set(done)))))
        if grown > 256:
            sys.exit("the waiting program grew by %d MB for peers that never greeted" % grown)
        fe = subprocess.run([java, "-Xrs", "-cp", jar, "quorin.tbz.debugger.client.DbgClient",
                             "%s:%d" % (host, port), token], input="quit\n", capture_output=True, text=True,
                            timeout=120)
        if not re.search(r"(?m)^attached", fe.stdout):
            sys.exit("the front end could not attach after the flood:\n" + fe.stdout + fe.stderr)
    finally:
        if prog.poll() is None:
            prog.stdin.close()
            try:
                prog.wait(timeout=60)
            except subprocess.TimeoutExpired:
                prog.kill()
print("ok")
