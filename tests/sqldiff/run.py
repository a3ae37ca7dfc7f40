#!/usr/bin/env python3
"""Differential test of the database against PostgreSQL.

Starts a throw-away PostgreSQL server (Unix socket in a temporary folder, run
as the postgres user when we are root), loads schema.sql into it and into a
fresh database of ours, then runs every case of queries.sql (then queries-*.sql) on both and
compares what they print.

    run.py --hvsql <path to hvsql> [--only WORD] [--verbose]

Cases (queries.sql): a case starts with a line "-- title"; its statements
follow, each ending with ";" at the end of a line. A title may carry a tag:
  [known: why]    a known difference of our dialect: run, not compared
  [pending: why]  waits for work elsewhere in the database: run, reported
                  when it already agrees, never failing
  [commits]       the case ends its own transactions; otherwise both sides
                  run it in a transaction that is rolled back afterwards.
A line "--peer: STATEMENT" right after a statement gives PostgreSQL's text
of it, where our dialect converts implicitly what the peer wants written
out (a character column compared with a number: CAST there, nothing here).
A stored unit (CREATE [OR REPLACE] TRIGGER ...) runs over several lines to
a line holding only "/"; lines "--peer| TEXT" right after it give the
peer's text over as many lines (a trigger function and its CREATE TRIGGER).

Presentation rule (the only normalisation): both sides print one row per
line, values tab-separated, NULL as nothing. A value that reads as a decimal
number is compared by value (PostgreSQL prints a NUMERIC with its scale,
"2.50", we print "2.5"); a value of more than 15 significant digits is
compared rounded to 15, because decimal division carries 38 digits here and
fewer there (a known dialect difference), and two such values agree when
they differ by one unit in the 15th digit (a double's 16-digit text ending
in 5 rounds the other way than the longer value it stands for). Rows compare in order when the
case's last statement ends in a top-level ORDER BY, else as a sorted list.
A statement both sides refuse agrees (error texts are not compared).

Known differences of our dialect (cases tagged [known]): the empty string
is NULL; 'a' || NULL is 'a'; decimal division carries 38 digits; CHAR keeps
its blank padding; MINUS is EXCEPT; DUAL is the one-row table; set operators
evaluate left to right; SUBSTR with a negative start counts from the end;
a reserved word that carries on an expression or starts a clause (AND,
NULL, ELSE ...) labels a select item only after AS.
"""
import argparse
import concurrent.futures
import decimal
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
NUMBER = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")
decimal.getcontext().prec = 60


def find_pg_bin():
    found = None
    for d in sorted(pathlib.Path("/usr/lib/postgresql").glob("*/bin")):
        if (d / "initdb").exists():
            found = d
    if found is None and shutil.which("initdb"):
        found = pathlib.Path(shutil.which("initdb")).parent
    return found


class Postgres:
    def __init__(self, work):
        self.bin = find_pg_bin()
        if self.bin is None:
            sys.exit("sqldiff: PostgreSQL is not installed (scripts/setup.sh installs postgresql-15)")
        self.work = work
        self.as_user = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []
        if self.as_user:
            shutil.chown(work, "postgres")
        self.port = "54%03d" % (os.getpid() % 1000)
        subprocess.run(self.as_user + [str(self.bin / "initdb"), "-D", f"{work}/pg", "-A", "trust",
                                       "-U", "hv", "--no-sync", "--locale=C", "-E", "UTF8"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(self.as_user + [str(self.bin / "pg_ctl"), "-D", f"{work}/pg", "-l", f"{work}/pg.log",
                                       "-w", "-o", f"-k {work} -c listen_addresses='' -c fsync=off -p {self.port}",
                                       "start"], check=True, stdout=subprocess.DEVNULL)
        self.started = True

    def stop(self):
        if self.started:
            subprocess.run(self.as_user + [str(self.bin / "pg_ctl"), "-D", f"{self.work}/pg", "-m", "immediate",
                                           "stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, statements, wrap):
        script = "\\set ON_ERROR_ROLLBACK on\n\\set AUTOCOMMIT off\n"
        script += "".join(s + "\n" for s in statements)
        if wrap:
            script += "ROLLBACK;\n"
        p = subprocess.run([str(self.bin / "psql"), "-X", "-q", "-A", "-t", "-F", "\t", "-h", self.work, "-p",
                            self.port, "-U", "hv", "postgres"], input=script, capture_output=True, text=True)
        errors = [l for l in p.stderr.splitlines() if l.startswith("ERROR:") or ": ERROR:" in l]
        return p.stdout.splitlines(), errors


class Ours:
    def __init__(self, hvsql, work):
        self.hvsql = hvsql
        self.env = dict(os.environ, HALVEC_DATA_DIR=f"{work}/hv")

    def run(self, statements, wrap):
        script = "".join(s + "\n" for s in statements)
        if wrap:
            script += "ROLLBACK;\n"
        p = subprocess.run([self.hvsql], input=script, capture_output=True, text=True, env=self.env)
        rows, errors = [], []
        for line in p.stdout.splitlines():
            (errors if re.match(r"^(ERROR|WARNING) \d+: ", line) else rows).append(line)
        if p.returncode not in (0, 1) or p.stderr:
            errors.append(f"hvsql exit {p.returncode}: {p.stderr.strip()}")
        return rows, errors


def parse_cases(text):
    cases, current = [], None
    pending = ""
    for line in text.splitlines():
        if line.startswith("-- "):
            current = {"title": line[3:].strip(), "statements": [], "peer": {}}
            cases.append(current)
            continue
        if line.startswith("--peer:") or line.startswith("--peer|"):
            if current is None or pending.strip() or not current["statements"]:
                sys.exit(f"sqldiff: --peer without a statement before it: {line!r}")
            k = len(current["statements"]) - 1
            text = line[len("--peer:"):].strip()
            if line.startswith("--peer|") and k in current["peer"]:
                text = current["peer"][k] + "\n" + text
            current["peer"][k] = text
            continue
        if not line.strip() or current is None:
            continue
        pending += line + "\n"
        unit = re.match(r"\s*CREATE\s+(OR\s+REPLACE\s+)?TRIGGER\b", pending, re.I)
        if (line.strip() == "/") if unit else line.rstrip().endswith(";"):
            current["statements"].append(pending.rstrip())
            pending = ""
    if pending.strip():
        sys.exit(f"sqldiff: statement without ';' at the end: {pending!r}")
    cases = [c for c in cases if c["statements"]]
    for c in cases:
        tag = re.search(r"\[(known|pending|commits)(?::\s*([^\]]*))?\]", c["title"])
        c["tag"] = tag.group(1) if tag else ""
    return cases


def canonical(value):
    if not NUMBER.match(value):
        return value
    d = decimal.Decimal(value)
    if d.adjusted() - min(d.as_tuple().exponent, 0) >= 15 or len(d.as_tuple().digits) > 15:
        d = d.quantize(decimal.Decimal(1).scaleb(d.adjusted() - 14), rounding=decimal.ROUND_HALF_EVEN)
    d = d.normalize()
    if d == 0:
        return "0"
    return format(d, "f")


def ordered(statement):
    """Whether the statement's outermost query ends with ORDER BY."""
    depth = 0
    text = re.sub(r"'([^']|'')*'", "''", statement.upper())
    last_order = -1
    for m in re.finditer(r"\(|\)|\bORDER\s+BY\b", text):
        tok = m.group(0)
        if tok == "(":
            depth += 1
        elif tok == ")":
            depth -= 1
        elif depth == 0:
            last_order = m.start()
    return last_order >= 0


def shape(rows, statement):
    rows = ["\t".join(canonical(v) for v in r.split("\t")) for r in rows]
    return rows if ordered(statement) else sorted(rows)


def close(a, b):
    """Values agree: the same canonical text, or numbers rounded to 15
    digits that differ by one unit in the last (a 16-digit value ending in
    5, as a double prints, rounds down where its longer form rounds up)."""
    if a == b:
        return True
    if not (NUMBER.match(a) and NUMBER.match(b)):
        return False
    da, db = decimal.Decimal(a), decimal.Decimal(b)
    unit = decimal.Decimal(1).scaleb(max(da.adjusted(), db.adjusted()) - 14)
    return abs(da - db) <= unit


def agree(ref, ours):
    return len(ref) == len(ours) and all(
        len(r.split("\t")) == len(o.split("\t")) and all(close(x, y) for x, y in zip(r.split("\t"), o.split("\t")))
        for r, o in zip(ref, ours))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--hvsql", required=True)
    ap.add_argument("--only", default="")
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("--sanitized", action="store_true")
    args = ap.parse_args()
    if args.sanitized:
        # Each case starts the sanitized hvsql anew: minutes; the normal build runs it.
        print("sqldiff: skipped in the sanitizer build (the normal build runs it)")
        return 77
    # queries.sql first, then each queries-TOPIC.sql in name order.
    files = [HERE / "queries.sql"] + sorted(HERE.glob("queries-*.sql"))
    cases = [c for f in files for c in parse_cases(f.read_text())]
    schema_text = "\n".join(l for l in (HERE / "schema.sql").read_text().splitlines() if not l.startswith("--"))
    schema = parse_cases("-- schema\n" + schema_text)[0]["statements"]

    work = tempfile.mkdtemp(prefix="sqldiff.")
    pg = None
    started = time.time()
    try:
        pg = Postgres(work)
        ours = Ours(args.hvsql, work)
        for side, name in ((pg, "PostgreSQL"), (ours, "ours")):
            _, errors = side.run(schema, wrap=False)
            if errors:
                sys.exit(f"sqldiff: the fixture does not load into {name}: {errors[:3]}")
        cases = [c for c in cases if args.only.lower() in c["title"].lower()]
        # Each side runs the cases in order (one may see what an earlier one
        # committed); the two sides run side by side.
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            def texts(c, side):
                if side is ours:
                    return c["statements"]
                return [c["peer"].get(k, s) for k, s in enumerate(c["statements"])]
            sides = [pool.submit(lambda side=side: [side.run(texts(c, side), c["tag"] != "commits")
                                                     for c in cases]) for side in (pg, ours)]
            results = list(zip(sides[0].result(), sides[1].result()))
        failed, agreed_pending, checked = [], [], 0
        for c, ((ref_rows, ref_err), (our_rows, our_err)) in zip(cases, results):
            last = c["statements"][-1]
            same = agree(shape(ref_rows, last), shape(our_rows, last)) and bool(ref_err) == bool(our_err) \
                and len(ref_err) == len(our_err)
            if c["tag"] == "known":
                continue
            if c["tag"] == "pending":
                if same:
                    agreed_pending.append(c["title"])
                continue
            checked += 1
            if not same:
                failed.append((c, ref_rows, ref_err, our_rows, our_err))
            elif args.verbose:
                print(f"ok: {c['title']}")
        for c, ref_rows, ref_err, our_rows, our_err in failed:
            print(f"DIFFERS: {c['title']}")
            for s in c["statements"]:
                print("    " + s.replace("\n", "\n    "))
            print("  PostgreSQL:", ref_rows, ref_err)
            print("  ours:      ", our_rows, our_err)
        for title in agreed_pending:
            print(f"pending case already agrees (move it to the checked set): {title}")
        print(f"sqldiff: {checked} cases checked, {len(failed)} differ, "
              f"{sum(1 for c in cases if c['tag'] == 'known')} known differences, "
              f"{sum(1 for c in cases if c['tag'] == 'pending')} pending, {time.time() - started:.1f}s")
        return 1 if failed else 0
    finally:
        if pg is not None:
            pg.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
