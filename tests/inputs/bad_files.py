"""Files that are not what they seem: a directory, an empty or cut source
given to hvc and hvrun; a database file cut to 0 or 1 byte; a resource file
cut short. Each is refused with a message naming it, and nothing is written
over it."""
import os
import shutil
import tempfile

import harness


def tools(f, work):
    folder = os.path.join(work, "d.hvs")
    os.mkdir(folder)
    empty = os.path.join(work, "empty.hvs")
    open(empty, "w").close()
    blank = os.path.join(work, "blank.hvs")
    with open(blank, "w") as out:
        out.write("\n  \n\t\n")
    cut = os.path.join(work, "cut.hvs")
    with open(cut, "w") as out:
        out.write("BEGIN\n  TEXT_IO.PUT_LINE('never');\n  IF 1 = 1 TH")
    # (file, what the tool says after "cannot read FILE")
    cases = [(folder, ": it is a directory"), (".", ": it is a directory"), (empty, ": it is empty"),
             (blank, ": it is empty"), (os.path.join(work, "nosuch.hvs"), "")]
    for tool in ("hvc", "hvrun"):
        for path, why in cases:
            status, out, err, _ = harness.run([harness.program(tool), path], cwd=work)
            f.check(status == 1 and f"{tool}: cannot read {path}{why}\n" in err,
                    f"{tool} {path}: status {status}, {out!r} {err!r}")
        status, out, err, _ = harness.run([harness.program(tool), cut], cwd=work)
        f.check(status == 1 and "never" not in out and f"{cut}:" in out + err,
                f"{tool} cut source: status {status}, {out!r} {err!r}")


def tiny_database(f, work):
    env = harness.fresh_env(os.path.join(work, "data"))
    status, out, _, _ = harness.run([harness.program("hvsql")],
                                    b"CREATE TABLE t (n NUMBER);\nINSERT INTO t VALUES (1);\n", env=env)
    f.check(status == 0, f"database setup: {status} {out!r}")
    db = os.path.join(work, "data", "default", "data.db")
    with open(db, "rb") as kept:
        first = kept.read(1)
    for size in (0, 1):
        for extra in ("-wal", "-shm"):
            if os.path.exists(db + extra):
                os.remove(db + extra)
        with open(db, "wb") as out:
            out.write(first[:size])
        status, out, _, _ = harness.run([harness.program("hvsql")], b"SELECT COUNT(*) FROM t;\n", env=env)
        f.check(status == 1 and f"ERROR 12002: database cannot be opened: file is not a database: {db}" in out,
                f"{size}-byte database: {status} {out!r}")
        f.check(os.path.getsize(db) == size, f"{size}-byte database became {os.path.getsize(db)} bytes")


def resource_file(f, work):
    source = os.path.join(harness.source_dir(), "resources", "qz")
    whole = open(os.path.join(source, "US", "qz.res"), "rb").read()
    lines = whole.split(b"\n")
    # Cut inside a line, the file is refused as incomplete; cut after a whole
    # line, the first key missing is named with the file that lacks it, in
    # words the cut file itself may no longer hold.
    for name, text, says in (("inside a line", whole[:100], "the file ends inside this line: it is incomplete"),
                             ("at a line end", b"\n".join(lines[:12]) + b"\n",
                              "holds no object named qzpcxs1: the file is incomplete or of another version.")):
        copy = os.path.join(work, "res-" + name.replace(" ", "-"))
        shutil.copytree(source, copy)
        res = os.path.join(copy, "US", "qz.res")
        with open(res, "wb") as out:
            out.write(text)
        env = harness.fresh_env()
        env["QNTQZRESDIR"] = copy
        status, out, err, _ = harness.run([harness.program("halvec")], b"", env=env)
        f.check(status == 3 and res in err and says in err,
                f"resource file cut {name}: status {status}, {out!r} {err!r}")


def main():
    f = harness.Failures()
    work = tempfile.mkdtemp(prefix="hvbad-")
    tools(f, work)
    tiny_database(f, work)
    resource_file(f, work)
    f.finish()


main()
