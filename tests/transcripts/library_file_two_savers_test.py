#!/usr/bin/env python3
"""Two halvec processes open one library file and each inserts a unit: the
first save writes the file, the second is refused with its reason (it would
drop the first one's unit), and the file keeps both the old unit and the
first one's; saved under another name, the second one's unit is kept too."""
import os
import subprocess
import sys
import tempfile

from output_reader import OutputReader


def main():
    halvec = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="halvec_savers_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work)
    os.makedirs(env["HALVEC_DATA_DIR"])

    def batch(text):
        done = subprocess.run([halvec], input=text.encode(), env=env, cwd=work, capture_output=True, timeout=60)
        return done.stdout.decode() + done.stderr.decode()

    batch("PROCEDURE p0 IS BEGIN TEXT_IO.PUT_LINE('p0'); END;\n.create lib l\n"
          ".insert program p0 lib l noconfirm\n.save lib l\n.close lib l\n.quit noconfirm\n")
    procs = []
    for _ in range(2):
        p = subprocess.Popen([halvec], cwd=work, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
        procs.append((p, OutputReader(p.stdout.fileno()).expect))

    def send(i, text):
        procs[i][0].stdin.write(text.encode())
        procs[i][0].stdin.flush()

    for i in range(2):
        send(i, ".open lib l.hvl\n")
        procs[i][1]("Opening library file l.hvl.\n")
    for i, name in enumerate(("pa", "pb")):
        send(i, "PROCEDURE %s IS BEGIN TEXT_IO.PUT_LINE('%s'); END;\n.insert program %s lib l noconfirm\n"
             % (name, name, name))
        procs[i][1]("Inserting Procedure Body %s into L.\n" % name.upper())
    send(0, ".save lib l\nBEGIN TEXT_IO.PUT_LINE('saved'); END;\n")
    procs[0][1]("Saving library L.\nsaved\n")
    send(1, ".save lib l\n")
    procs[1][1]("Saving library L.\n")
    procs[1][1]("QZPLI-51: The library file l.hvl was saved by another program")
    send(1, ".save lib l as lb\n")
    procs[1][1]("Library L is now saved as LB.\n")
    for i in range(2):
        send(i, ".quit noconfirm\n")
        procs[i][0].stdin.close()
        procs[i][0].stdout.read()
        if procs[i][0].wait(timeout=30) != 0:
            raise SystemExit("process %d: exit status %d" % (i, procs[i][0].returncode))
    out = batch(".attach lib l\nBEGIN p0; pa; END;\n.quit noconfirm\n")
    if "p0\npa\n" not in out:
        raise SystemExit("the file lost a unit:\n" + out)
    out = batch(".attach lib lb\nBEGIN pb; END;\n.quit noconfirm\n")
    if "pb\n" not in out:
        raise SystemExit("the copy lacks the refused save's unit:\n" + out)
    print("ok")


if __name__ == "__main__":
    main()
