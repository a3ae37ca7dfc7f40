"""Reading the host's output from a descriptor as the host writes it: wait
for a text to appear, with a deadline, and drop what came up to its end."""
import os
import select
import time


class OutputReader:
    def __init__(self, fd):
        self.fd = fd
        self.seen = b""

    def expect(self, text, timeout=20.0):
        end = time.time() + timeout
        while text.encode() not in self.seen:
            left = end - time.time()
            if left <= 0:
                raise SystemExit("timed out waiting for %r; got:\n%s" % (text, self.seen.decode(errors="replace")))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:  # a pseudo-terminal whose other side has gone
                    chunk = b""
                if not chunk:
                    raise SystemExit("halvec ended early; got:\n%s" % self.seen.decode(errors="replace"))
                self.seen += chunk
        at = self.seen.index(text.encode()) + len(text)
        self.seen = self.seen[at:]
