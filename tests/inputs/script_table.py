"""One table of scripts run through halvec, hvsql and hvdbtree: each program
must end with status 0, print no error, and leave the same stored objects
and rows. (hvdbtree runs a first line that is whole without its ";" on its
own, so the statements over several lines here open a parenthesis on their
first line.)"""
import os
import subprocess
import sys
import tempfile

from harness import Failures, program

# (name, script, objects as (name, type, status), rows of STOCK or None)
CASES = [
    ("unit over several lines, ended by /",
     "CREATE OR REPLACE PROCEDURE tidy IS\nBEGIN\n  NULL;\nEND;\n/\n",
     [("TIDY", "PROCEDURE", "VALID")], None),
    ("unit typed again replaces the first",
     "CREATE TABLE stock (qty NUMBER);\n"
     "CREATE OR REPLACE PROCEDURE fill IS\nBEGIN\n  INSERT INTO stock VALUES (1);\nEND;\n/\n"
     "CREATE OR REPLACE PROCEDURE fill IS\nBEGIN\n  INSERT INTO stock VALUES (2);\nEND;\n/\n"
     "BEGIN\n  fill;\nEND;\n/\n",
     [("FILL", "PROCEDURE", "VALID"), ("STOCK", "TABLE", "VALID")], ["2"]),
    ("statement over several lines ends at its ;",
     "CREATE TABLE stock (\n  qty NUMBER\n);\nINSERT INTO stock VALUES (\n  7\n);\n",
     [("STOCK", "TABLE", "VALID")], ["7"]),
    ("a / line after a complete statement runs nothing more",
     "CREATE TABLE stock (qty NUMBER);\n/\nINSERT INTO stock VALUES (3);\n/\n",
     [("STOCK", "TABLE", "VALID")], ["3"]),
    ("comments, and a statement ended by a / line without its ;",
     "-- set up\nCREATE TABLE stock (\n  qty NUMBER) -- the table\n/\n"
     "BEGIN\n  -- fill it; once\n  INSERT INTO stock VALUES (5);\nEND;\n/\n/\n",
     [("STOCK", "TABLE", "VALID")], ["5"]),
    ("WITH query",
     "CREATE TABLE stock (qty NUMBER);\nINSERT INTO stock VALUES (4);\n"
     "WITH big AS (\n  SELECT qty FROM stock WHERE qty > 1)\nSELECT qty FROM big;\n",
     [("STOCK", "TABLE", "VALID")], ["4"]),
]

PROGRAMS = [("halvec", []), ("hvsql", ["/"]), ("hvdbtree", ["/"])]


def run(args, text, data, work):
    env = dict(os.environ, HALVEC_DATA_DIR=data, HOME=work)
    return subprocess.run(args, input=text, capture_output=True, text=True, cwd=work, env=env, timeout=120)


def main():
    failures = Failures()
    for case, script, objects, rows in CASES:
        for name, args in PROGRAMS:
            with tempfile.TemporaryDirectory() as work:
                data = os.path.join(work, "data")
                os.mkdir(data)
                got = run([program(name)] + args, script, data, work)
                what = f"{name}: {case}"
                failures.check(got.returncode == 0, f"{what}: exit status {got.returncode}\n{got.stdout}{got.stderr}")
                failures.check("ERROR" not in got.stdout.upper(), f"{what}: an error was printed\n{got.stdout}")
                query = "SELECT object_name, object_type, status FROM user_objects ORDER BY object_name;\n"
                if rows is not None:
                    query += "SELECT qty FROM stock ORDER BY qty;\n"
                state = run([program("hvsql"), "/"], query, data, work).stdout.split("\n")
                want = ["\t".join(o) for o in objects] + (rows or [])
                failures.check([l for l in state if l] == want, f"{what}: left {state}, not {want}")
    failures.finish()


if __name__ == "__main__":
    main()
