#!/usr/bin/env python3
"""Piped input that ends with an open library still changed: the session's
closing question is answered no and shown so, and the library file keeps
what was saved before (the unit saved is there, the one inserted after the
save is not). A QUIT left unanswered fails as before and the closing
question is answered the same way."""
import os
import subprocess
import sys
import tempfile


def run(halvec, work, env, script):
    done = subprocess.run([halvec], input=script.encode(), cwd=work, env=env, capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode()


def check(cond, what, out):
    if not cond:
        raise SystemExit("%s\n--- output ---\n%s" % (what, out))


def main():
    halvec = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="halvec_ending_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work)
    os.makedirs(env["HALVEC_DATA_DIR"])
    made = (".create lib la filesystem\n"
            "PROCEDURE kept IS BEGIN NULL; END;\n"
            ".insert procedure kept lib la\n"
            ".save lib la\n"
            "PROCEDURE dropped IS BEGIN NULL; END;\n"
            ".insert procedure dropped lib la\n")
    asked = "Save the library LA? n (the input has ended)\n"
    for ending, status in (("", 0), (".quit\n", 1)):
        rc, out = run(halvec, work, env, made + ending)
        check(rc == status, "exit status %d, not %d" % (rc, status), out)
        check(out.endswith(asked), "the closing question is not answered no", out)
        if ending:
            check("CMNSV-13: The input ended before an answer was given.\n" + asked in out,
                  "the unanswered QUIT is not reported before the closing question", out)
        # The effect: the file holds the unit saved, not the one inserted after.
        rc, out = run(halvec, work, env, ".open lib la\n.set namespace la\n.list procedure kept\n.list procedure dropped\n")
        check("PROCEDURE kept IS" in out, "the saved unit is missing", out)
        check("no program unit named DROPPED" in out, "the unsaved unit was written", out)
        check("Save the library" not in out, "an unchanged library was asked about", out)
        os.remove(os.path.join(work, "la.hvl"))
    print("ok")


if __name__ == "__main__":
    main()
