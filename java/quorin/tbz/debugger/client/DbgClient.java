package quorin.tbz.debugger.client;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetSocketAddress;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.util.ArrayDeque;
import java.util.HashMap;
import java.util.function.Supplier;
import quorin.tbz.debugger.impl.Wire;

// A small debugger front end: connects with the token, sends one request
// per native and waits for its reply, and receives the program's events
// (stopped, ready for requests, breakpoint altered, quitting). Safe to use
// from several threads (pause from one while another waits for an event).
// There is no reader thread: a thread that waits for an event or a reply
// reads the link itself when no other thread does, and leaves what it reads
// for others to their waits, so a stop and its go cost no hand-over between
// threads.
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
    private final Wire.Reader mIn;
    private final long mWaitNanos;
    // Guarded by mLock: the reader role, what was read for waiting threads,
    // the next request id and the end of the link.
    private final Object mLock = new Object();
    private boolean mReading;
    private boolean mGone;
    private int mNextId = 1;
    private final ArrayDeque<Integer> mEvents = new ArrayDeque<>();
    private final HashMap<Integer, Reply> mReplies = new HashMap<>();  // null value: still waited for

    // Nothing answered the token within the wait for the welcome.
    public static class NoAnswerException extends IOException {
        public NoAnswerException(String why) {
            super(why);
        }
    }

    // Connects and presents the token; RefusedException when refused.
    public DbgClient(String host, int port, String token, long waitSeconds) throws IOException {
        this(host, port, token, waitSeconds, waitSeconds);
    }

    // The same, waiting at most helloSeconds to connect and for the welcome:
    // NoAnswerException when nothing came by then.
    public DbgClient(String host, int port, String token, long waitSeconds, long helloSeconds) throws IOException {
        mWaitNanos = waitSeconds * 1_000_000_000L;
        final long helloNanos = helloSeconds * 1_000_000_000L;
        mSocket = new Socket();
        try {
            mSocket.connect(new InetSocketAddress(host, port), (int) Math.min(Integer.MAX_VALUE, helloNanos / 1_000_000));
        } catch (SocketTimeoutException e) {
            mSocket.close();
            throw new NoAnswerException("no answer to the connection");
        } catch (IOException e) {
            mSocket.close();
            throw e;
        }
        mSocket.setTcpNoDelay(true);  // whole packets, each sent at once
        mOut = mSocket.getOutputStream();
        mIn = new Wire.Reader(mSocket.getInputStream()::read);
        Wire.write(mOut, new Wire.Builder().u1(Wire.HELLO).i4(0).string(token).packet());
        byte[] first;
        try {
            first = read(System.nanoTime() + helloNanos);
        } catch (SocketTimeoutException e) {
            mSocket.close();
            throw new NoAnswerException("no welcome from the program");
        } catch (IOException e) {
            first = null;
        }
        if (first == null || (first[0] & 0xFF) != Wire.WELCOME) {
            mSocket.close();
            throw new RefusedException(refusal(first));
        }
    }

    // The reason a refusal gives (a wrong token, another front end attached).
    private static String refusal(byte[] first) {
        if (first != null && (first[0] & 0xFF) == Wire.REFUSED) {
            try {
                Wire.Packet p = new Wire.Packet(first);
                p.u1();
                p.i4();
                String why = p.string();
                if (why != null && !why.isEmpty()) return why;
            } catch (IOException malformed) {
                // no reason to show
            }
        }
        return "the program refused the connection";
    }

    // One packet, waiting at most until the deadline; null at the end of the link.
    private byte[] read(long deadline) throws IOException {
        long left = deadline - System.nanoTime();
        if (left <= 0) throw new SocketTimeoutException();
        mSocket.setSoTimeout((int) Math.max(1, Math.min(Integer.MAX_VALUE, left / 1_000_000)));
        return mIn.packet();
    }

    // A packet read for whoever waits for it (called holding mLock).
    private void deliver(byte[] body) throws IOException {
        Wire.Packet p = new Wire.Packet(body);
        int kind = p.u1();
        int id = p.i4();
        if (kind >= Wire.WELCOME) {
            mEvents.add(kind);
            return;
        }
        Reply r;
        if (kind == Wire.RESULT) r = new Reply(kind, p.u1() == 1 ? p.bytes() : null, null);
        else r = new Reply(kind, null, p.string());
        if (mReplies.containsKey(id)) mReplies.put(id, r);  // replies nobody waits for are dropped
    }

    // Waits for what `take` finds (it runs holding mLock): taken from what
    // another thread read, or read here. Null when the link ended first;
    // IOException when the wait guard runs out.
    private <T> T await(Supplier<T> take, String what) throws IOException, InterruptedException {
        final long deadline = System.nanoTime() + mWaitNanos;
        for (;;) {
            synchronized (mLock) {
                for (;;) {
                    T t = take.get();
                    if (t != null) return t;
                    if (mGone) return null;
                    if (!mReading) break;
                    long left = deadline - System.nanoTime();
                    if (left <= 0) throw new IOException("no " + what + " from the program");
                    mLock.wait(Math.max(1, left / 1_000_000));
                }
                mReading = true;
            }
            byte[] body = null;
            boolean timedOut = false;
            try {
                body = read(deadline);
            } catch (SocketTimeoutException e) {
                timedOut = true;
            } catch (IOException e) {
                // the link is gone (or sent a malformed packet): closed below
            }
            synchronized (mLock) {
                mReading = false;
                if (body != null) {
                    try {
                        deliver(body);
                    } catch (IOException malformed) {
                        body = null;
                    }
                }
                if (body == null && !timedOut) mGone = true;
                mLock.notifyAll();  // another waiter takes what was read, or the reader role
            }
            if (mGone) closeQuietly();
            if (timedOut) throw new IOException("no " + what + " from the program");
        }
    }

    private void closeQuietly() {
        try {
            mSocket.close();
        } catch (IOException ignored) {
            // closing anyway
        }
    }

    // The next event (Wire.SUSPENDED, READY, ALTERED, QUITTING; -1 when the
    // link closed); IOException when none comes within the wait guard.
    public int event() throws IOException, InterruptedException {
        Integer e = await(mEvents::poll, "event");
        return e == null ? -1 : e;
    }

    // The next event other than ALTERED notices.
    public int stopOrReady() throws IOException, InterruptedException {
        for (;;) {
            int e = event();
            if (e != Wire.ALTERED) return e;
        }
    }

    public Reply request(int op, Wire.Builder args) throws IOException, InterruptedException {
        final int id;
        synchronized (mLock) {
            id = mNextId++;
            mReplies.put(id, null);
        }
        try {
            Wire.Builder b = new Wire.Builder().u1(op).i4(id);
            if (args != null) b.raw(args.body());
            Wire.write(mOut, b.packet());
            Reply r = await(() -> mReplies.get(id), "reply");
            if (r == null) throw new IOException("the link to the program closed");
            return r;
        } finally {
            synchronized (mLock) {
                mReplies.remove(id);
            }
        }
    }

    public Reply call(int row, Wire.Builder args) throws IOException, InterruptedException {
        return request(Wire.NATIVE_FIRST + row, args);
    }

    // Lets the stopped (or waiting) program go on.
    public void go() throws IOException, InterruptedException {
        request(Wire.GO, null);
    }

    // Leaves the program: it goes on alone (a stopped one too), its
    // breakpoints set from here are gone, and it listens for another front
    // end. The link closes.
    public void detach() throws IOException, InterruptedException {
        try {
            request(Wire.DETACH, null);
        } finally {
            closeQuietly();
        }
    }

    // Arguments of the natives: breakpoint actions, step kinds, frame value kinds.
    public static final int BREAK_CREATE = 1, BREAK_DELETE = 2, BREAK_ENABLE = 3, BREAK_DISABLE = 4;
    public static final int BREAK_EXCEPTION = 5, DELETE_EXCEPTION = 6;
    public static final int STEP_INTO = 1, STEP_OVER = 2, STEP_OUT = 3;
    public static final int LOCALS = 2, PARAMETERS = 3;
    // Package list flag: stored packages too.
    public static final int WITH_STORED = 0x2;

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
    // The whole source of a unit as UTF-8 bytes (only while the program waits).
    public Reply source(String unit, int unitType, String file, String owner, String library, int kind)
            throws IOException, InterruptedException {
        return request(Wire.SOURCE, new Wire.Builder().string(unit).i4(unitType).string(file).string(owner)
                .string(library).i4(kind));
    }

    // The command-line front end (DbgConsole): java -cp halvec-jvm.jar
    // quorin.tbz.debugger.client.DbgClient HOST:PORT TOKEN
    public static void main(String[] args) throws Exception {
        System.exit(DbgConsole.main(args));
    }

    @Override
    public void close() throws IOException {
        mSocket.close();
    }
}
