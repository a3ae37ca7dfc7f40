#!/usr/bin/env python3
"""Runs a script of several hvsql runs, each as the user its header names,
on one fresh data directory, and compares what they print with the expected
transcript.

A line "-- as: CONNECT" starts a run: the lines up to the next header go to
`hvsql CONNECT` on standard input ("/" is the directory's first user). The
transcript holds each header, the run's standard output and standard error,
and "-- exit N" when the run ends with status N other than 0. "@USER@" in
both files stands for the first user's name (the operating-system user).

usage: hvsql_users_test.py HVSQL SCRIPT EXPECTED
"""
import os
import pwd
import subprocess
import sys
import tempfile


def runs(script):
    out, connect, lines = [], None, []
    for line in script.splitlines(keepends=True):
        if line.startswith("-- as: "):
            if connect is not None:
                out.append((connect, "".join(lines)))
            connect, lines = line[len("-- as: "):].strip(), []
        elif connect is not None:
            lines.append(line)
    if connect is not None:
        out.append((connect, "".join(lines)))
    return out


def main():
    hvsql, script_path, expected_path = sys.argv[1:4]
    user = pwd.getpwuid(os.getuid()).pw_name.upper()
    with open(script_path) as f:
        script = f.read().replace("@USER@", user)
    with open(expected_path) as f:
        expected = f.read().replace("@USER@", user)
    got = []
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, HALVEC_DATA_DIR=data)
        for connect, text in runs(script):
            args = [hvsql] if connect == "/" else [hvsql, connect]
            r = subprocess.run(args, input=text, capture_output=True, text=True, env=env, timeout=120)
            got.append(f"-- as: {connect}\n{r.stdout}{r.stderr}")
            if r.returncode != 0:
                got.append(f"-- exit {r.returncode}\n")
    got = "".join(got)
    if got != expected:
        sys.stderr.write("--- got ---\n" + got + "--- expected ---\n" + expected)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
