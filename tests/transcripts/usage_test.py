#!/usr/bin/env python3
"""Every tool of build/bin follows one convention: --help prints its usage on
standard output and exits 0; an option it does not know prints the usage on
standard error and exits 2 (and does nothing else: no logon, no password
question)."""
import glob
import os
import subprocess
import sys
import tempfile

# Every program of build/bin: the shipped hosts and tools, the fuzz replays
# and the benchmarks. The windowed host answers without a display.
PATTERNS = ["halvec", "halvec-ide", "hvc", "hvc_boot", "hvrun", "hvsql", "hvdbtree", "hvdde-serve", "replay_*",
            "*_replay", "bench_*", "jni_peer"]


def main():
    bindir = sys.argv[1]
    programs = sorted({p for pat in PATTERNS for p in glob.glob(os.path.join(bindir, pat))
                       if os.access(p, os.X_OK) and os.path.isfile(p)})
    if len(programs) < 7:
        raise SystemExit("too few programs found in %s: %r" % (bindir, programs))
    failures = []
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, HOME=work, HALVEC_DATA_DIR=os.path.join(work, "data"))
        for display in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(display, None)
        os.makedirs(env["HALVEC_DATA_DIR"])
        for prog in programs:
            name = os.path.basename(prog)
            got = subprocess.run([prog, "--help"], capture_output=True, text=True, timeout=60,
                                 stdin=subprocess.DEVNULL, env=env, cwd=work)
            if got.returncode != 0 or "usage" not in got.stdout:
                failures.append("%s --help: exit %d, stdout %r" % (name, got.returncode, got.stdout[:200]))
            got = subprocess.run([prog, "--no-such-option"], capture_output=True, text=True, timeout=60,
                                 stdin=subprocess.DEVNULL, env=env, cwd=work)
            if got.returncode != 2 or "usage" not in got.stderr or "Password" in got.stderr:
                failures.append("%s --no-such-option: exit %d, stderr %r" % (name, got.returncode, got.stderr[:200]))
    if failures:
        raise SystemExit("\n".join(failures))
    print("ok: %d programs" % len(programs))


if __name__ == "__main__":
    main()
