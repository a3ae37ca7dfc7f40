#!/usr/bin/env python3
"""Passwords typed at a terminal never reach the history file: CONNECT's,
and the one after IDENTIFIED BY in CREATE USER and ALTER USER, on the
statement's first line or on a line of its own. Each line is kept with the
password masked."""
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
    # Over several lines: IDENTIFIED BY starts a line, then the password alone.
    os.write(fd, b"create user pia\n")
    expect("+> ")
    os.write(fd, b"identified by Pia2Second;\n")
    expect("Halvec> ")
    os.write(fd, b"ALTER USER pia IDENTIFIED BY\n")
    expect("+> ")
    os.write(fd, b"Pia3Third;\n")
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
    shown = history.decode(errors="replace")
    for password in (b"first.pw", b"Pia2Second", b"Pia3Third", b"Zq9.secret"):
        if password in history:
            raise SystemExit("the password %s is in the history:\n%s" % (password.decode(), shown))
    lines = history.splitlines()
    for kept in (b'CREATE USER marta IDENTIFIED BY ********;', b"create user pia", b"identified by ********;",
                 b"ALTER USER pia IDENTIFIED BY", b"********;", b"ALTER USER marta IDENTIFIED BY ********;",
                 b".connect database marta/********"):
        if kept not in lines:
            raise SystemExit("the line %r is not in the history:\n%s" % (kept.decode(), shown))
    print("ok")


if __name__ == "__main__":
    main()
