"""Library saves that cannot write, and the working files saves leave: a
save that fails says why with texts of its own and leaves no working file;
the next open for writing removes the working files of that library that no
process holds (what killed saves left), and only those."""
import fcntl
import os
import resource
import shutil
import signal
import tempfile

import harness


def halvec(script, work, env, preexec=None):
    return harness.run([harness.program("halvec")], script.encode(), env=env, cwd=work, preexec=preexec)


def make_library(f, work, env):
    status, out, err, _ = halvec("PROCEDURE p1 IS BEGIN NULL; END;\n.create lib l\n"
                                 ".insert program p1 lib l noconfirm\n.save lib l\n.close lib l\n", work, env)
    f.check(status == 0 and os.path.exists(os.path.join(work, "l.hvl")), f"library made: {status} {out!r} {err!r}")


def work_files(work):
    return sorted(n for n in os.listdir(work) if ".work" in n)


def stale_files(f):
    work = tempfile.mkdtemp(prefix="hvsave-")
    env = harness.fresh_env()
    make_library(f, work, env)
    lib = os.path.join(work, "l.hvl")

    def put(name, data):
        with open(os.path.join(work, name), "wb") as out:
            out.write(data)

    whole = open(lib, "rb").read()
    put(".l.hvl.Ab12Cd.work", whole)          # a killed save's copy
    put(".l.hvl.Ab12Cd.work-journal", b"j")   # and its journal
    put(".l.hvl.Qq11Qq.work-journal", b"j")   # a journal whose copy is gone
    put(".l.hvl.Hh22Hh.work", whole)          # a copy another process holds
    put(".l.hvl.Ee33Ee.work", b"")            # just made, not yet held
    put(".other.hvl.Zz99Zz.work", whole)      # another library's
    put(".l.hvl.Ab12Cd.work.bak", whole)      # not a working file's name
    held = open(os.path.join(work, ".l.hvl.Hh22Hh.work"), "rb")
    fcntl.flock(held, fcntl.LOCK_EX)
    status, out, err, _ = halvec(".open lib l.hvl\nPROCEDURE p2 IS BEGIN NULL; END;\n"
                                 ".insert program p2 lib l noconfirm\n.save lib l\n.close lib l\n", work, env)
    held.close()
    f.check(status == 0, f"save beside stale files: {status} {out!r} {err!r}")
    left = work_files(work)
    expected = [".l.hvl.Ab12Cd.work.bak", ".l.hvl.Ee33Ee.work", ".l.hvl.Hh22Hh.work", ".other.hvl.Zz99Zz.work"]
    f.check(left == expected, f"working files after the save: {left}")


def killed_save(f):
    """A save killed as it moves its working file over the library (where
    strace can stop it there): the next open for writing removes the copy."""
    strace = shutil.which("strace")
    if not strace:
        print("killed save: skipped, no strace")
        return
    work = tempfile.mkdtemp(prefix="hvsavekill-")
    env = harness.fresh_env()
    make_library(f, work, env)
    save = (".open lib l.hvl\nPROCEDURE p2 IS BEGIN NULL; END;\n"
            ".insert program p2 lib l noconfirm\n.save lib l\n")
    harness.run([strace, "-f", "-o", "/dev/null", "-e", "trace=rename,renameat,renameat2",
                 "-e", "inject=rename,renameat,renameat2:signal=SIGKILL:when=1", harness.program("halvec")],
                save.encode(), env=env, cwd=work)
    f.check(len(work_files(work)) == 1, f"killed save left {work_files(work)}")
    status, out, err, _ = halvec(".open lib l.hvl\n.save lib l\n.close lib l\n", work, env)
    f.check(status == 0 and work_files(work) == [], f"after the next save: {work_files(work)} {out!r} {err!r}")


def failed_write(f):
    work = tempfile.mkdtemp(prefix="hvsavefail-")
    env = harness.fresh_env()
    make_library(f, work, env)
    lib = os.path.join(work, "l.hvl")
    before = open(lib, "rb").read()
    biggest = max(os.path.getsize(os.path.join(root, n))
                  for root, _, names in os.walk(env["HALVEC_DATA_DIR"]) for n in names)
    limit = max(biggest, len(before)) + (1 << 20)
    # A unit larger than what may still be written: the store's writes fail
    # as on a full disk.
    body = "".join(f"  -- {'x' * 70} {i}\n" for i in range((2 * limit) // 80))
    script = (".open lib l.hvl\nPROCEDURE p2 IS\nBEGIN\n" + body + "  NULL;\nEND;\n"
              ".insert program p2 lib l noconfirm\n.save lib l\n.quit noconfirm\n")

    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    status, out, err, _ = halvec(script, work, env, small_files)
    text = out + err
    f.check("QZPLI-" in text and "STRLB-" in text, f"failed save: no message of the library store: {text[-2000:]!r}")
    f.check("No usable message text" not in text, f"failed save: a message without text: {text[-2000:]!r}")
    f.check("cannot rollback" not in text, f"failed save: a rollback blamed: {text[-2000:]!r}")
    f.check(work_files(work) == [], f"failed save left {work_files(work)}")
    f.check(open(lib, "rb").read() == before, "failed save changed the library file")


def main():
    f = harness.Failures()
    stale_files(f)
    killed_save(f)
    failed_write(f)
    f.finish()


main()
