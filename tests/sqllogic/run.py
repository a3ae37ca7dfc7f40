#!/usr/bin/env python3
"""Runs SQL logic test files (statement/query records with their answers) through hvsql.

One hvsql process per file on a fresh data directory: every record's SQL is sent in order,
each after a marker query, so the output of each record can be cut out and checked against
the answers the file lists (values or their MD5 hash, sorted as the record says).
"""
import argparse
import gzip
import hashlib
import os
import subprocess
import sys
import tempfile


def read_records(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as f:
        lines = f.read().split("\n")
    records, i = [], 0
    while i < len(lines):
        line = lines[i].rstrip("\r")
        if not line.strip() or line.startswith("#"):
            i += 1
            continue
        head = line.split()
        start = i + 1
        if head[0] == "halt":
            break
        if head[0] == "hash-threshold":
            i += 1
            continue
        if head[0] in ("skipif", "onlyif"):
            raise SystemExit(f"{path}:{i + 1}: {head[0]} is not handled by this runner")
        body = []
        i += 1
        while i < len(lines) and lines[i].strip() and lines[i] != "----":
            body.append(lines[i])
            i += 1
        answer = []
        if i < len(lines) and lines[i] == "----":
            i += 1
            while i < len(lines) and lines[i].strip():
                answer.append(lines[i].rstrip("\r"))
                i += 1
        if head[0] == "statement":
            records.append({"line": start, "kind": "statement", "ok": head[1] == "ok", "sql": "\n".join(body)})
        elif head[0] == "query":
            records.append({"line": start, "kind": "query", "types": head[1],
                            "sort": head[2] if len(head) > 2 else "nosort",
                            "sql": "\n".join(body), "answer": answer})
        else:
            raise SystemExit(f"{path}:{start}: record not understood: {line}")
    return records


def printed(value, letter):
    """A value as the files print it: I whole (cut toward zero), R with three decimals, T as is."""
    if value == "":
        return "NULL"
    if letter == "I":
        try:
            return str(int(float(value)))
        except ValueError:
            return "0"  # text in an integer column prints as 0 in the files' convention
    if letter == "R":
        try:
            return "%.3f" % float(value)
        except ValueError:
            return "0.000"
    return value


def check_query(rec, out_lines):
    errors = [l for l in out_lines if l.startswith("ERROR")]
    if errors:
        return errors[0]
    ncol = len(rec["types"])
    rows = []
    for l in out_lines:
        fields = l.split("\t")
        if len(fields) != ncol:
            return f"row with {len(fields)} values where {ncol} were expected: {l!r}"
        rows.append([printed(v, rec["types"][k]) for k, v in enumerate(fields)])
    if rec["sort"] == "rowsort":
        rows.sort()
    values = [v for r in rows for v in r]
    if rec["sort"] == "valuesort":
        values.sort()
    answer = rec["answer"]
    if len(answer) == 1 and " values hashing to " in answer[0]:
        count, digest = answer[0].split(" values hashing to ")
        h = hashlib.md5("".join(v + "\n" for v in values).encode()).hexdigest()
        if int(count) != len(values) or h != digest:
            return f"{len(values)} values hashing to {h}, expected {answer[0]}"
        return None
    if values != answer:
        return f"got {values[:8]}{'...' if len(values) > 8 else ''}, expected {answer[:8]}"
    return None


def run_file(hvsql, path, limit):
    records = read_records(path)
    script = []
    for n, rec in enumerate(records):
        script.append(f"SELECT 'MARK {n}' FROM dual;")
        script.append(rec["sql"].rstrip().rstrip(";") + ";")
    script.append(f"SELECT 'MARK {len(records)}' FROM dual;")
    with tempfile.TemporaryDirectory() as data:
        env = dict(os.environ, HALVEC_DATA_DIR=data)
        proc = subprocess.run([hvsql], input="\n".join(script) + "\n", capture_output=True,
                              text=True, env=env, timeout=1800)
    outputs, current = {}, None
    for line in proc.stdout.split("\n"):
        if line.startswith("MARK ") and line[5:].isdigit():
            current = int(line[5:])
            outputs[current] = []
        elif current is not None and current < len(records):
            # An empty line is a row only of a query: a one-column row holding NULL.
            if line != "" or records[current]["kind"] == "query":
                outputs[current].append(line)
    if len(records) not in outputs:
        return len(records), [f"{path}: output ends early (hvsql exit {proc.returncode}): {proc.stderr[-400:]}"]
    failures = []
    for n, rec in enumerate(records):
        out = outputs.get(n, [])
        if rec["kind"] == "statement":
            err = [l for l in out if l.startswith("ERROR")]
            if rec["ok"] and err:
                failures.append(f"{path}:{rec['line']}: statement failed: {err[0]}\n  {rec['sql']}")
            elif not rec["ok"] and not err:
                failures.append(f"{path}:{rec['line']}: statement should fail\n  {rec['sql']}")
        else:
            why = check_query(rec, out)
            if why:
                failures.append(f"{path}:{rec['line']}: {why}\n  {rec['sql']}")
        if len(failures) >= limit:
            break
    return len(records), failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--hvsql", required=True)
    ap.add_argument("--max-failures", type=int, default=20)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    total, bad = 0, 0
    for path in args.files:
        count, failures = run_file(args.hvsql, path, args.max_failures)
        total += count
        bad += len(failures)
        for f in failures:
            print(f)
        print(f"{os.path.basename(path)}: {count} records, {len(failures)} failed")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
