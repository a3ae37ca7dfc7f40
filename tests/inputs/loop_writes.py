"""A query loop over a large table that writes to another table as it goes:
its memory stays that of the loop alone (the rows it has yet to read are
not copied for the write), and it still reads every row and logs what it
wrote."""
import harness

ROWS = 200000
EVERY = 1000  # a write every this many rows


def setup(env):
    digits = "".join(f"INSERT INTO digits VALUES ({d});\n" for d in range(10))
    script = ("CREATE TABLE digits (n NUMBER);\n" + digits +
              "CREATE TABLE items (n NUMBER, pad VARCHAR2(100));\n"
              "CREATE TABLE item_log (n NUMBER);\n"
              "INSERT INTO items SELECT a.n*100000+b.n*10000+c.n*1000+d.n*100+e.n*10+f.n, RPAD('x', 48, 'x') "
              "FROM digits a, digits b, digits c, digits d, digits e, digits f "
              f"WHERE a.n*100000+b.n*10000+c.n*1000+d.n*100+e.n*10+f.n < {ROWS};\n"
              "COMMIT;\n")
    return harness.run([harness.program("hvsql"), "/"], script.encode(), env=env)


def loop(write):
    return (f"DECLARE k NUMBER := 0;\nBEGIN\n  FOR r IN (SELECT n, pad FROM items) LOOP\n"
            f"    IF MOD(k, {EVERY}) = 0 THEN {write} END IF;\n    k := k + 1;\n  END LOOP;\n"
            "  TEXT_IO.PUT_LINE('read ' || k);\nEND;\n\n"
            "SELECT COUNT(*) AS logged FROM item_log;\n").encode()


def main():
    f = harness.Failures()
    env = harness.fresh_env()
    status, out, err, _ = setup(env)
    f.check(status == 0, f"setup: {status} {out[-300:]!r} {err[-300:]!r}")
    halvec = [harness.program("halvec")]
    _, out, err, base = harness.run(halvec, loop("NULL;"), env=env)
    f.check(f"read {ROWS}" in out, f"loop alone: {out[-300:]!r} {err[-300:]!r}")
    status, out, err, peak = harness.run(halvec, loop("INSERT INTO item_log VALUES (r.n);"), env=env)
    f.check(status == 0 and f"read {ROWS}" in out and f" {ROWS // EVERY}\n" in out,
            f"loop with writes: {status} {out[-300:]!r} {err[-300:]!r}")
    # The rows the loop had yet to read take some 50 MB when copied; the
    # writes themselves take a few pages of the storage's cache.
    f.check(0 < base and 0 < peak < base + 16 * 1024, f"peak {peak} KB with writes against {base} KB alone")
    f.finish()


main()
