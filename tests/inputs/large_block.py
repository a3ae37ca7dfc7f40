"""Blocks of about 70,000 statements: one whose statements repeat the same
literal runs everywhere it compiles; one that needs more constants than an
instruction can address is refused by the compile itself, in hvc, hvrun and
at the prompt, with a message naming the limit and the line."""
import os
import tempfile

import harness

N = 70000


def block(statement):
    lines = ["DECLARE", "  x NUMBER := 0;", "BEGIN"]
    lines += [statement(i) for i in range(N)]
    lines += ["  TEXT_IO.PUT_LINE(x);", "END;", "/"]
    return "\n".join(lines) + "\n"


def main():
    f = harness.Failures()
    work = tempfile.mkdtemp(prefix="hvblock-")
    same = os.path.join(work, "same.hvs")
    with open(same, "w") as out:
        out.write(block(lambda i: "  x := x + 1;"))
    distinct = os.path.join(work, "distinct.hvs")
    with open(distinct, "w") as out:
        out.write(block(lambda i: f"  x := x + {i + 2};"))

    status, out, err, _ = harness.run([harness.program("hvc"), same])
    f.check(status == 0 and "0 errors" in err, f"hvc same: {status} {out[:300]!r} {err[:300]!r}")
    status, out, err, _ = harness.run([harness.program("hvrun"), same])
    f.check(status == 0 and out.strip() == str(N), f"hvrun same: {status} {out[:300]!r} {err[:300]!r}")
    status, out, err, _ = harness.run([harness.program("halvec")], open(same, "rb").read())
    f.check(status == 0 and out.strip() == str(N), f"halvec same: {status} {out[:300]!r} {err[:300]!r}")

    limit = "more than 65,535 constants, registers or places in its code; split it into smaller subprograms"
    status, out, err, _ = harness.run([harness.program("hvc"), distinct])
    f.check(status == 1, f"hvc distinct: status {status}")
    # The first literal past the limit: the 65,536th constant (x's 0 is the first).
    f.check(f"{distinct}:65539:1: 906 unit too large to run: its body needs {limit}" in out,
            f"hvc distinct: {out[:500]!r}")
    status, out, err, _ = harness.run([harness.program("hvrun"), distinct])
    f.check(status == 1 and "906 unit too large to run" in out + err, f"hvrun distinct: {status} {out[:300]!r} {err[:300]!r}")
    status, out, err, _ = harness.run([harness.program("halvec")], open(distinct, "rb").read())
    f.check(status == 1 and "Error 906 at line 65539, column 1\n  unit too large to run: its body needs" in out,
            f"halvec distinct: {status} {out[:500]!r} {err[:300]!r}")
    f.finish()


main()
