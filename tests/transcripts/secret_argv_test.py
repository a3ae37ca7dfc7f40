#!/usr/bin/env python3
"""A password given on the command line is gone from /proc/PID/cmdline (what
ps shows) as soon as the program has read it, and no copy of it is left in
the program's memory once it has logged on: halvec, hvdbtree, hvsql and
hvrun --db, each with user/password, and .connect typed at halvec's prompt
or read from a command file.

Usage: secret_argv_test.py BIN_DIR"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from output_reader import OutputReader

PASSWORD = "Zq7SecretPw9"
CONNECT = "auditor1/" + PASSWORD


SETTLE = "SELECT 'settle' || 'd' FROM dual;\n"
CHUNK = 16 << 20
HUGE_REGION = 64 << 30


def cmdline(pid):
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        return f.read()


def copies_in_memory(pid, needle):
    """Where the writable memory of a running process holds the needle."""
    found = []
    with open("/proc/%d/maps" % pid) as maps:
        regions = [line.split() for line in maps]
    with open("/proc/%d/mem" % pid, "rb", 0) as mem:
        for r in regions:
            if "r" not in r[1] or "w" not in r[1]:
                continue
            start, end = (int(x, 16) for x in r[0].split("-"))
            # A sanitizer build maps terabytes of shadow memory read-write;
            # it holds only the sanitizer's own bytes, never the program's data.
            if end - start > HUGE_REGION:
                continue
            # Read in chunks that overlap by the needle's length, so that a
            # copy across a chunk's end is still found.
            offset = start
            while offset < end:
                size = min(CHUNK, end - offset)
                try:
                    mem.seek(offset)
                    data = mem.read(size + len(needle) - 1 if offset + size < end else size)
                except OSError:
                    data = b""
                for m in re.finditer(re.escape(needle), data):
                    found.append("%s+%#x" % (r[5] if len(r) > 5 else "[anon]", offset - start + m.start()))
                offset += size
    return found


def start(argv, env, work):
    """The program with standard input on a pipe and standard output on a
    pseudo-terminal, so that its lines arrive as it writes them."""
    master, slave = os.openpty()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=slave, stderr=subprocess.STDOUT,
                            env=env, cwd=work)
    os.close(slave)
    return proc, master


def check(name, argv, env, work, first_line, ready, failures, settle=""):
    proc, master = start(argv, env, work)
    reader = OutputReader(master)
    try:
        if first_line:
            proc.stdin.write(first_line.encode())
            proc.stdin.flush()
        # Logged on: the program answered.
        reader.expect(ready, timeout=60)
        if settle:
            # One more statement answered: the line before it has been run
            # and wiped in full, however slowly the machine goes.
            proc.stdin.write(settle.encode())
            proc.stdin.flush()
            reader.expect("settled", timeout=60)
        line = cmdline(proc.pid)
        if not line.startswith(argv[0].encode()):
            failures.append("%s: its command line is gone: %r" % (name, line))
        elif PASSWORD.encode() in line:
            failures.append("%s: the password is in /proc/PID/cmdline: %r" % (name, line))
        where = copies_in_memory(proc.pid, PASSWORD.encode())
        if where:
            failures.append("%s: the password is in memory after the logon at %s" % (name, ", ".join(where)))
    finally:
        proc.stdin.close()
        rc = proc.wait(timeout=60)
        os.close(master)
    if rc != 0:
        failures.append("%s: exit status %d" % (name, rc))


def main():
    bin_dir = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="halvec_secret_argv_")
    env = dict(os.environ, HALVEC_DATA_DIR=os.path.join(work, "data"), HOME=work)
    os.makedirs(env["HALVEC_DATA_DIR"])
    made = subprocess.run([os.path.join(bin_dir, "hvsql")], input=(
        'CREATE USER auditor1 IDENTIFIED BY "%s";\nGRANT CREATE SESSION TO auditor1;\n' % PASSWORD).encode(),
        env=env, cwd=work, capture_output=True)
    if made.returncode != 0:
        raise SystemExit("the user could not be made: %s" % made.stdout.decode(errors="replace"))
    # hvrun's block says it is running, then waits for a line of its input.
    with open(os.path.join(work, "wait.hvs"), "w") as f:
        f.write("DECLARE\n  f TEXT_IO.FILE_TYPE;\n  line VARCHAR2(100);\nBEGIN\n"
                "  TEXT_IO.PUT_LINE('running as ' || USER);\n"
                "  f := TEXT_IO.FOPEN('/dev/stdin', 'r');\n"
                "  BEGIN TEXT_IO.GET_LINE(f, line); EXCEPTION WHEN NO_DATA_FOUND THEN NULL; END;\n"
                "END;\n/\n")
    b = lambda p: os.path.join(bin_dir, p)
    failures = []
    check("halvec", [b("halvec"), CONNECT], env, work, "SELECT USER FROM dual;\n", "AUDITOR1", failures, SETTLE)
    check("hvsql", [b("hvsql"), CONNECT], env, work, "SELECT USER FROM dual;\n", "AUDITOR1", failures, SETTLE)
    check("hvdbtree", [b("hvdbtree"), CONNECT], env, work, "runs\n", "none", failures)
    check("hvrun --db", [b("hvrun"), "--db", CONNECT, "wait.hvs"], env, work, "", "running as AUDITOR1", failures)
    # Typed at the prompt (piped): the connect line leaves no copy behind.
    check(".connect", [b("halvec")], env, work, ".connect database %s\n" % CONNECT, "Connected to auditor1.",
          failures, SETTLE)
    # Read from a command file: neither the file's buffer nor its lines keep
    # it once the file is done (shorter lines after it would cover the copy
    # only in part).
    with open(os.path.join(work, "connect.cmd"), "w") as f:
        f.write(".connect database %s@default\nSELECT USER FROM dual;\n.connect database /\n" % CONNECT)
    check("command file", [b("halvec"), "connect.cmd"], env, work, SETTLE, "settled", failures)
    if failures:
        raise SystemExit("\n".join(failures))
    shutil.rmtree(work)
    print("ok")


if __name__ == "__main__":
    main()
