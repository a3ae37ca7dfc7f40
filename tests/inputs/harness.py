"""Runs the build's programs for the input tests: fresh data folders, input
fed from a generator, and the peak memory each run took."""
import os
import subprocess
import sys
import tempfile
import threading


class Failures:
    """Collects failed checks so that one run reports all of them."""

    def __init__(self):
        self.messages = []

    def check(self, ok, what):
        if not ok:
            self.messages.append(what)
            print("FAIL:", what)

    def finish(self):
        if self.messages:
            print(f"{len(self.messages)} check(s) failed")
            sys.exit(1)
        print("all checks passed")


def bin_dir():
    return os.path.abspath(sys.argv[1])


def source_dir():
    return os.path.abspath(sys.argv[2])


def program(name):
    return os.path.join(bin_dir(), name)


def fresh_env(data=None):
    env = dict(os.environ)
    env["HALVEC_DATA_DIR"] = data or tempfile.mkdtemp(prefix="hvinputs-")
    env.pop("QNTQZRESDIR", None)
    # A sanitizer build keeps freed blocks in quarantine (256 MB by default),
    # which would count as memory held; the bounds measured are the program's.
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=0"
    return env


KEEP = 1 << 20  # output kept of each stream: enough to show any message


def peak_kb(pid, exe, done):
    """The peak resident memory of process pid once it runs exe, sampled
    until done is set (the kernel's high-water mark only grows)."""
    peak = 0
    while not done.is_set():
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == exe:
                with open(f"/proc/{pid}/status") as status:
                    for line in status:
                        if line.startswith("VmHWM:"):
                            peak = max(peak, int(line.split()[1]))
        except OSError:
            pass
        done.wait(0.02)
    return peak


def run(args, feed=b"", env=None, cwd=None, preexec=None, timeout=240):
    """Runs args with standard input from feed (bytes, or an iterable of
    byte chunks). Gives (status, stdout, stderr, peak resident KB); of each
    output stream only its first KEEP bytes are kept."""
    p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env or fresh_env(), cwd=cwd, preexec_fn=preexec)
    out, err = bytearray(), bytearray()

    def drain(stream, into):
        while chunk := stream.read(65536):
            if len(into) < KEEP:
                into += chunk[:KEEP - len(into)]

    readers = [threading.Thread(target=drain, args=(p.stdout, out)),
               threading.Thread(target=drain, args=(p.stderr, err))]
    for t in readers:
        t.start()

    def write():
        try:
            chunks = [feed] if isinstance(feed, (bytes, bytearray)) else feed
            for chunk in chunks:
                p.stdin.write(chunk)
            p.stdin.close()
        except (BrokenPipeError, OSError):
            pass

    writer = threading.Thread(target=write)
    writer.start()
    done = threading.Event()
    peak = [0]
    sampler = threading.Thread(target=lambda: peak.__setitem__(0, peak_kb(p.pid, os.path.realpath(args[0]), done)))
    sampler.start()
    try:
        p.wait(timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    done.set()
    sampler.join()
    writer.join()
    for t in readers:
        t.join()
    return p.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace"), peak[0]
