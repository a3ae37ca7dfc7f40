#!/usr/bin/env python3
"""Ctrl-C at a terminal: a running endless loop stops at its next statement
and the prompt comes back with the run suspended; .quit then asks, and No
keeps the run; .reset ends the run, and .quit ends the session at once with
exit status 0."""
import os
import pty
import sys
import tempfile
import time

from output_reader import OutputReader


def main():
    halvec = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="halvec_pty_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work, TERM="dumb")
    os.makedirs(env["HALVEC_DATA_DIR"])
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve(halvec, [halvec], env)
    expect = OutputReader(fd).expect

    expect("Halvec> ")
    os.write(fd, b"BEGIN LOOP NULL; END LOOP; END;\n")
    time.sleep(1.0)
    os.write(fd, b"\x03")
    expect("Stopped in")
    expect("Halvec(1)> ")
    # With a run suspended QUIT asks; No leaves the run where it was.
    os.write(fd, b".quit\n")
    expect("End the session? ")
    os.write(fd, b"n\n")
    expect("Halvec(1)> ")
    os.write(fd, b".reset\n")
    expect("Halvec> ")
    # Nothing left to lose: QUIT ends at once.
    os.write(fd, b".quit\n")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise SystemExit("halvec did not exit 0: %r" % status)
    print("ok")


if __name__ == "__main__":
    main()
