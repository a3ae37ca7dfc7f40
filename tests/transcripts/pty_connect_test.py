#!/usr/bin/env python3
"""CONNECT at a terminal: the connect string's password never reaches the
history file; the line is kept with the password masked."""
import os
import pty
import sys
import tempfile

from output_reader import OutputReader


def main():
    halvec = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="halvec_pty_connect_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work, TERM="dumb")
    os.makedirs(env["HALVEC_DATA_DIR"])
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.execve(halvec, [halvec], env)
    expect = OutputReader(fd).expect

    expect("Halvec> ")
    # The user is made with a password the connect line does not use.
    os.write(fd, b'CREATE USER marta IDENTIFIED BY "first.pw";\n')
    expect("Halvec> ")
    os.write(fd, b"GRANT CREATE SESSION TO marta;\n")
    expect("Halvec> ")
    os.write(fd, b'ALTER USER marta IDENTIFIED BY "Zq9.secret";\n')
    expect("Halvec> ")
    os.write(fd, b".connect database marta/Zq9.secret\n")
    expect("Connected to marta.")
    expect("Halvec> ")
    os.write(fd, b".quit\n")
    _, status = os.waitpid(pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        raise SystemExit("halvec did not exit 0: %r" % status)
    with open(os.path.join(work, ".halvec_history"), "rb") as f:
        # The history file writes a blank as \040.
        history = f.read().replace(b"\\040", b" ")
    if b"marta/Zq9.secret" in history:
        raise SystemExit("the password is in the history:\n%s" % history.decode(errors="replace"))
    if b".connect database marta/********" not in history:
        raise SystemExit("the masked connect line is not in the history:\n%s" % history.decode(errors="replace"))
    print("ok")


if __name__ == "__main__":
    main()
