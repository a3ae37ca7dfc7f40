#!/usr/bin/env python3
"""halvec-ide started where no window system answers says so in its own line
and exits 1, never aborting inside Qt: no DISPLAY, a display nobody serves,
and a WAYLAND_DISPLAY left over from another session (no compositor on it)."""
import os
import subprocess
import sys
import tempfile


def main():
    ide = os.path.join(sys.argv[1], "halvec-ide")
    failures = []
    with tempfile.TemporaryDirectory() as work:
        base = dict(os.environ, HOME=work, HALVEC_DATA_DIR=os.path.join(work, "data"), XDG_RUNTIME_DIR=work)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            base.pop(name, None)
        os.makedirs(base["HALVEC_DATA_DIR"])
        # A file where the socket was: the name is there, nobody listens.
        open(os.path.join(work, "wayland-8"), "w").close()
        cases = [
            ("no display", {}),
            ("stale wayland name", {"WAYLAND_DISPLAY": "wayland-9"}),
            ("stale wayland file", {"WAYLAND_DISPLAY": "wayland-8"}),
            ("stale wayland and a dead X display", {"WAYLAND_DISPLAY": "wayland-9", "DISPLAY": ":97"}),
        ]
        for label, extra in cases:
            got = subprocess.run([ide, "--no-splash"], capture_output=True, text=True, timeout=60,
                                 stdin=subprocess.DEVNULL, env=dict(base, **extra), cwd=work)
            if got.returncode != 1 or "halvec-ide: no display:" not in got.stderr:
                failures.append("%s: exit %d, stderr %r" % (label, got.returncode, got.stderr[:300]))
    if failures:
        raise SystemExit("\n".join(failures))
    print("ok")


if __name__ == "__main__":
    main()
