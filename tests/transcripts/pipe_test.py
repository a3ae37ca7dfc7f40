#!/usr/bin/env python3
"""Standard input and output as pipes, no terminal: a program that sends one
line and waits gets that line's output without sending more; lines sent
together come out whole and in order once the host has to wait again, also
when it waits for the rest of a line begun; a breakpoint's stop answers
before the .go that the sender holds back."""
import os
import subprocess
import sys
import tempfile

from output_reader import OutputReader


def main():
    halvec = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="halvec_pipe_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work)
    os.makedirs(env["HALVEC_DATA_DIR"])
    proc = subprocess.Popen([halvec], cwd=work, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    fd = proc.stdout.fileno()
    expect = OutputReader(fd).expect

    def send(text):
        proc.stdin.write(text.encode())
        proc.stdin.flush()

    send("BEGIN TEXT_IO.PUT_LINE('one'); END;\n")
    expect("one\n")
    send("BEGIN TEXT_IO.PUT_LINE('two'); END;\nBEGIN TEXT_IO.PUT_LINE('three'); END;\n")
    expect("two\nthree\n")
    # The next line begun but not ended: the host waits for its end, and
    # what it held goes out first.
    send("BEGIN TEXT_IO.PUT_LINE('four'); END;\nBEGIN TEXT_IO")
    expect("four\n")
    send(".PUT_LINE('five'); END;\n")
    expect("five\n")
    send("PROCEDURE p IS\nBEGIN\n  TEXT_IO.PUT_LINE('in p');\nEND;\n.break procedure p line 3\n")
    expect("line 3.\n")
    # The run stops inside this line and reads .go from the same input.
    send(".execute procedure p\n")
    expect("line 3.\n")
    send(".go\n")
    expect("in p\n")
    proc.stdin.close()
    rest = proc.stdout.read()
    if proc.wait(timeout=20) != 0:
        raise SystemExit("exit status %d; output after the last line:\n%s" % (proc.returncode, rest.decode()))
    print("ok")


if __name__ == "__main__":
    main()
