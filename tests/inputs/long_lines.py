"""A line that never ends, piped into every program that reads lines or
sources: each refuses it with a message once it passes its bound, keeps its
memory flat while it reads the rest of that line, and goes on with the input
after it as after any failing statement."""
import harness

MIB = 1 << 20
LINE = 192 * MIB  # far past every bound, and past what a reader may hold


def long_line(then):
    chunk = b"x" * MIB
    for _ in range(LINE // MIB):
        yield chunk
    yield b"\n" + then


def main():
    f = harness.Failures()
    after_block = b"BEGIN TEXT_IO.PUT_LINE('after'); END;\n"
    # (name, arguments, what follows the long line, what must be printed,
    # the growth in KB allowed over the same program given a short line, and
    # whether the run fails: halvec's status is its last command's, and
    # hvdbtree has none for statements)
    cases = [
        ("halvec", [harness.program("halvec")], after_block,
         ["halvec: line 1 is longer than 1048576 bytes and is refused.", "after"], 64 * 1024, False),
        ("halvec command file", [harness.program("halvec"), "/", "/dev/stdin"], after_block,
         ["A line of the command file is longer than 4096 bytes.", "after"], 64 * 1024, False),
        ("hvsql", [harness.program("hvsql")], b"SELECT 'after' FROM dual;\n",
         ["ERROR 900: invalid SQL statement: line 1 is longer than 1048576 bytes: it was not run, nor the statement it belongs to", "after"], 64 * 1024, True),
        ("hvdbtree", [harness.program("hvdbtree")], b"CREATE TABLE after_t (n NUMBER);\ntree\n",
         ["ERROR 900: invalid SQL statement: line 1 is longer than 1048576 bytes: it was not run, nor the statement it belongs to", "AFTER_T"], 64 * 1024, False),
        # The tools read a source whole, up to 64 MiB.
        ("hvc", [harness.program("hvc"), "/dev/stdin"], b"",
         ["hvc: cannot read /dev/stdin: it is larger than 67108864 bytes"], 200 * 1024, True),
        ("hvrun", [harness.program("hvrun"), "/dev/stdin"], b"",
         ["hvrun: cannot read /dev/stdin: it is larger than 67108864 bytes"], 200 * 1024, True),
    ]
    for name, args, then, expected, growth, fails in cases:
        _, _, _, base = harness.run(args, b"x\n" + then)
        status, out, err, peak = harness.run(args, long_line(then))
        text = out + err
        for e in expected:
            f.check(e in text, f"{name}: expected {e!r} in {text[:600]!r}")
        if fails:
            f.check(status == 1, f"{name}: exit status {status} after a refused line")
        # A run that ends at once may leave no sample: the base is at least 64 MB.
        allowed = max(base, 64 * 1024) + growth
        f.check(0 < peak < allowed, f"{name}: peak {peak} KB against {base} KB for a short line")
        f.check(len(text) < 64 * 1024, f"{name}: {len(text)} bytes of output quote the long line")
    f.finish()


main()
