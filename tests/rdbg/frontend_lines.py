"""Output lines of a process under test, read on a thread, for the front-end tests."""
import queue
import re
import threading


class Lines:
    """A stream's lines, read on a thread; expect() waits for a match and
    calls fail(why) when the stream ends or stays silent for two minutes."""

    def __init__(self, stream, fail, name=""):
        self.q = queue.Queue()
        self.seen = []
        self.fail = fail
        self.name = name
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in stream:
            self.q.put(line.rstrip("\n"))
        self.q.put(None)

    def expect(self, pattern, what, refuse=None):
        where = " on %s" % self.name if self.name else ""
        while True:
            try:
                line = self.q.get(timeout=120)
            except queue.Empty:
                line = None
            if line is None:
                self.fail("%s: no line matching %r%s" % (what, pattern, where))
            self.seen.append(line)
            if refuse and re.search(refuse, line):
                self.fail("%s: %r came first%s" % (what, line, where))
            if re.search(pattern, line):
                return line
