package quorin.tbz.debugger.client;

import java.io.BufferedInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.Socket;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import quorin.tbz.debugger.impl.Wire;

// A small debugger front end: connects with the token, sends one request
// per native and waits for its reply, and receives the program's events
// (stopped, ready for requests, breakpoint altered, quitting). Safe to use
// from several threads (pause from one while another waits for an event).
public class DbgClient implements AutoCloseable {
    // A reply: the native's bytes (null for none), or the exception.
    public static final class Reply {
        public final int kind;
        public final byte[] bytes;
        public final String message;

        Reply(int kind, byte[] bytes, String message) {
            this.kind = kind;
            this.bytes = bytes;
            this.message = message;
        }

        public boolean thrown() {
            return kind != Wire.RESULT;
        }
    }

    public static class RefusedException extends IOException {
        public RefusedException(String why) {
            super(why);
        }
    }

    private final Socket mSocket;
    private final OutputStream mOut;
    private final AtomicInteger mIds = new AtomicInteger(1);
    private final ConcurrentHashMap<Integer, LinkedBlockingQueue<Reply>> mWaiting = new ConcurrentHashMap<>();
    private final LinkedBlockingQueue<Integer> mEvents = new LinkedBlockingQueue<>();
    private final long mWaitSeconds;

    // Connects and presents the token; RefusedException when refused.
    public DbgClient(String host, int port, String token, long waitSeconds) throws IOException {
        mWaitSeconds = waitSeconds;
        mSocket = new Socket(host, port);
        mSocket.setTcpNoDelay(true);  // whole packets, each sent at once
        mOut = mSocket.getOutputStream();
        InputStream in = new BufferedInputStream(mSocket.getInputStream());  // a packet per read call
        Wire.write(mOut, new Wire.Builder().u1(Wire.HELLO).i4(0).string(token).packet());
        byte[] first = Wire.read(in);
        if (first == null || (first[0] & 0xFF) != Wire.WELCOME) {
            mSocket.close();
            throw new RefusedException("the program refused the connection");
        }
        Thread reader = new Thread(() -> readLoop(in), "debugger-client");
        reader.setDaemon(true);
        reader.start();
    }

    private void readLoop(InputStream in) {
        try {
            for (;;) {
                byte[] body = Wire.read(in);
                if (body == null) break;
                Wire.Packet p = new Wire.Packet(body);
                int kind = p.u1();
                int id = p.i4();
                if (kind >= Wire.WELCOME) {
                    mEvents.put(kind);
                    continue;
                }
                Reply r;
                if (kind == Wire.RESULT) r = new Reply(kind, p.u1() == 1 ? p.bytes() : null, null);
                else r = new Reply(kind, null, p.string());
                LinkedBlockingQueue<Reply> q = mWaiting.remove(id);
                if (q != null) q.put(r);
            }
        } catch (IOException | InterruptedException e) {
            // closed
        }
        mEvents.offer(-1);
    }

    // The next event (Wire.SUSPENDED, READY, ALTERED, QUITTING; -1 when the
    // link closed); IOException when none comes within the wait guard.
    public int event() throws IOException, InterruptedException {
        Integer e = mEvents.poll(mWaitSeconds, TimeUnit.SECONDS);
        if (e == null) throw new IOException("no event from the program");
        if (e == -1) mEvents.offer(-1);
        return e;
    }

    // The next event other than ALTERED notices.
    public int stopOrReady() throws IOException, InterruptedException {
        for (;;) {
            int e = event();
            if (e != Wire.ALTERED) return e;
        }
    }

    public Reply request(int op, Wire.Builder args) throws IOException, InterruptedException {
        int id = mIds.getAndIncrement();
        LinkedBlockingQueue<Reply> q = new LinkedBlockingQueue<>();
        mWaiting.put(id, q);
        Wire.Builder b = new Wire.Builder().u1(op).i4(id);
        if (args != null) b.raw(args.body());
        Wire.write(mOut, b.packet());
        Reply r = q.poll(mWaitSeconds, TimeUnit.SECONDS);
        if (r == null) throw new IOException("no reply from the program");
        return r;
    }

    public Reply call(int row, Wire.Builder args) throws IOException, InterruptedException {
        return request(Wire.NATIVE_FIRST + row, args);
    }

    // Lets the stopped (or waiting) program go on.
    public void go() throws IOException, InterruptedException {
        request(Wire.GO, null);
    }

    // --- One method per native (the session handle is the program's) ---
    public Reply abort() throws IOException, InterruptedException { return call(0, null); }
    public Reply formObjects(int kind, long parent) throws IOException, InterruptedException {
        return call(1, new Wire.Builder().i4(kind).i8(parent));
    }
    public Reply frameValues(int kind, int frame) throws IOException, InterruptedException {
        return call(2, new Wire.Builder().i4(kind).i4(frame));
    }
    public Reply packages(int flags) throws IOException, InterruptedException {
        return call(3, new Wire.Builder().u1(flags));
    }
    public Reply packageValues(long pkg) throws IOException, InterruptedException {
        return call(4, new Wire.Builder().i8(pkg));
    }
    public Reply tableValues(long value, int first, int count) throws IOException, InterruptedException {
        return call(5, new Wire.Builder().i8(value).i4(first).i4(count));
    }
    public Reply stack() throws IOException, InterruptedException { return call(6, null); }
    public Reply watch(int frame, String expression) throws IOException, InterruptedException {
        return call(7, new Wire.Builder().i4(frame).string(expression));
    }
    public Reply breakException(int action, int number) throws IOException, InterruptedException {
        return call(8, new Wire.Builder().i4(action).i4(number));
    }
    public Reply breakLine(int action, String unit, int unitType, String file, String owner, String library,
            int kind, int line) throws IOException, InterruptedException {
        return call(9, new Wire.Builder().i4(action).string(unit).i4(unitType).string(file).string(owner)
                .string(library).i4(kind).i4(line));
    }
    public Reply pause() throws IOException, InterruptedException { return call(10, null); }
    public Reply setFormValue(long object, String value) throws IOException, InterruptedException {
        return call(11, new Wire.Builder().i8(object).string(value));
    }
    public Reply setFrameValue(int frame, String assignment) throws IOException, InterruptedException {
        return call(12, new Wire.Builder().i4(frame).string(assignment));
    }
    public Reply setPackageValue(long pkg, String assignment) throws IOException, InterruptedException {
        return call(13, new Wire.Builder().i8(pkg).string(assignment));
    }
    public Reply step(int kind) throws IOException, InterruptedException {
        return call(14, new Wire.Builder().i4(kind));
    }
    public Reply stepTo(String unit, int unitType, String file, String owner, String library, int kind, int line)
            throws IOException, InterruptedException {
        return call(15, new Wire.Builder().string(unit).i4(unitType).string(file).string(owner).string(library)
                .i4(kind).i4(line));
    }
    public Reply setWatch(int frame, String expression, String assignment) throws IOException, InterruptedException {
        return call(16, new Wire.Builder().i4(frame).string(expression).string(assignment));
    }
    public Reply alteredBreakpoint() throws IOException, InterruptedException { return call(17, null); }

    // Steps over a length-prefixed string (the length is read before the
    // position is taken, so the skip starts after it).
    private static void skipString(java.nio.ByteBuffer b) {
        int n = b.getShort() & 0xFFFF;
        b.position(b.position() + n);
    }

    // Attaches to a program (java ... DbgClient HOST PORT TOKEN), prints
    // where each stop happened ("stopped UNIT LINE") and lets it go on,
    // until the program quits.
    public static void main(String[] args) throws Exception {
        try (DbgClient c = new DbgClient(args[0], Integer.parseInt(args[1]), args[2], 600)) {
            System.out.println("attached");
            for (;;) {
                int e = c.event();
                if (e == Wire.SUSPENDED) {
                    java.nio.ByteBuffer b = java.nio.ByteBuffer.wrap(c.stack().bytes);
                    if ((b.getShort() & 0xFFFF) > 0) {
                        byte[] unit = new byte[b.getShort() & 0xFFFF];
                        b.get(unit);
                        for (int i = 0; i < 3; ++i) skipString(b);
                        b.getInt();
                        skipString(b);
                        b.getInt();
                        long line = b.getInt() & 0xFFFFFFFFL;
                        System.out.println("stopped " + new String(unit, java.nio.charset.StandardCharsets.UTF_8)
                                + " " + line);
                    }
                    c.go();
                } else if (e == Wire.READY) {
                    c.go();
                } else if (e == Wire.QUITTING || e == -1) {
                    System.out.println("quitting");
                    return;
                }
                System.out.flush();
            }
        }
    }

    @Override
    public void close() throws IOException {
        mSocket.close();
    }
}
