package quorin.tbz.debugger.impl;

import java.io.IOException;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.StandardSocketOptions;
import java.nio.ByteBuffer;
import java.nio.channels.ClosedSelectorException;
import java.nio.channels.SelectionKey;
import java.nio.channels.Selector;
import java.nio.channels.ServerSocketChannel;
import java.nio.channels.SocketChannel;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.util.ArrayDeque;
import java.util.HashMap;
import java.util.HexFormat;
import quorin.tbz.debugger.api.NativeException;

// The program's end of the debugger link. It listens on the loopback
// interface on a free port and accepts one front end, the first that
// presents the one-time token handed out with the address; every other
// peer is refused. While the program is stopped in suspended() or
// processPackets(), its own thread reads the front end's packets and calls
// the natives until the front end says go, so a stop costs no hand-over
// between threads. While it runs, a reader thread takes the packets: pause
// and abort are carried out at once, every other request waits for the
// program's next stop. Each request calls one native; its reply carries the
// native's byte array unchanged. When the front end detaches (or its link
// breaks) the program goes on alone and listens again, with a new token
// that the program's host hands out, for the next front end.
public class DbgServer {
    private volatile long mCx;
    private ServerSocketChannel mListener;  // guarded by this; open while no front end is attached
    private volatile String mToken;
    private final boolean mListens;         // false: the program connected to its front end
    private volatile boolean mQuitting;
    private volatile Selector mListenSelector;
    private Thread mTurnAway;               // guarded by this; refuses peers while a front end is attached
    // One front end's connection; a new front end gets a new one.
    private static final class Link {
        final SocketChannel peer;
        final Wire.Reader in;  // guarded by mIo
        // Each thread that waits for the link waits on its own selector.
        final Selector serve;
        final Selector reader;
        Selector write;        // guarded by mOutLock; made when a write must wait
        volatile boolean closed;

        Link(SocketChannel peer, Wire.Reader in, Selector serve, Selector reader) {
            this.peer = peer;
            this.in = in;
            this.serve = serve;
            this.reader = reader;
        }
    }
    private volatile Link mLink;
    // Guarded by mIo: the requests read while the program ran, how deep the
    // program's thread is in serve() (the reader thread reads only at depth
    // 0) and whether the reader thread sleeps until depth 0.
    private final Object mIo = new Object();
    private final ArrayDeque<byte[]> mQueued = new ArrayDeque<>();
    private int mServing;
    private boolean mReaderAsleep;
    private long mStops;  // how many times the program's thread began to serve
    private final Object mOutLock = new Object();
    public final DbgPacketProcessor mPacketProcessor = new DbgPacketProcessor(this);

    // A wait for the front end's first packet on an accepted connection:
    // a guard against peers that connect and say nothing.
    private static final int HELLO_WAIT_MS = 30_000;
    // Connections waiting for their greeting at once; beyond that the oldest
    // is refused.
    private static final int MAX_PENDING = 64;
    // The longest first packet of a connection: a HELLO with its id and
    // token fits many times over.
    private static final int HELLO_MAX = 1024;
    // How long a stop lasts before the reader thread sleeps until the program
    // goes on, and how often it looks before that: a pause sent just after a
    // quick stop is seen within that time.
    private static final long LONG_STOP_NS = 50_000_000L;
    private static final long QUICK_STOP_LOOK_MS = 2;

    public DbgServer(long cx) throws IOException {
        mCx = cx;
        mListens = true;
        mListener = ServerSocketChannel.open();
        mListener.bind(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0));
        mToken = newToken();
    }

    private static String newToken() {
        byte[] secret = new byte[24];
        new SecureRandom().nextBytes(secret);
        return HexFormat.of().formatHex(secret);
    }

    // The front end already listens at host:port: the program connects to
    // it (no token: the program chose its peer).
    public DbgServer(long cx, int port, String host) throws IOException {
        mCx = cx;
        mListens = false;
        mListener = null;
        mToken = null;
        SocketChannel s = SocketChannel.open(new InetSocketAddress(host, port));
        try {
            s.configureBlocking(false);
            attach(s, new Wire.Reader(source(s)));
        } catch (IOException e) {
            s.close();
            throw e;
        }
    }

    // The program's session, set by the program when it takes a server the
    // front end made (single-process mode).
    public void setSession(long cx) {
        mCx = cx;
    }

    public synchronized int getPort() {
        return mListener == null || !mListener.isOpen() ? 0 : mListener.socket().getLocalPort();
    }

    // Whether a front end is attached now.
    public boolean isAttached() {
        Link l = mLink;
        return l != null && !l.closed;
    }

    public String getHostName() {
        return InetAddress.getLoopbackAddress().getHostAddress();
    }

    public String getToken() {
        return mToken;
    }

    // Returns when a front end presented the token. The listener stays
    // open while that front end is attached: a later peer is told that
    // another front end is attached rather than finding nothing there.
    // Every connection waits for its first packet on its own deadline, all
    // on one selector: peers that connect and say nothing cannot keep the
    // real front end out, they are refused when their own time is up.
    public void waitForConnection() throws IOException {
        if (isAttached()) return;
        final ServerSocketChannel listener;
        synchronized (this) {
            listener = mListener;
        }
        if (listener == null || !listener.isOpen()) return;
        boolean admitted = false;
        try {
            admitted = accept(listener, false);
        } finally {
            if (!admitted) listener.close();
        }
        if (admitted) turnAwayOthers(listener);
    }

    // While a front end is attached, a thread answers every other peer on
    // the listener with the reason it cannot attach.
    private void turnAwayOthers(ServerSocketChannel listener) {
        Thread t = new Thread(() -> {
            try {
                accept(listener, true);
            } catch (IOException e) {
                // the listener failed: later peers find no listener
            }
        }, "debugger-turn-away");
        t.setDaemon(true);
        synchronized (this) {
            mTurnAway = t;
        }
        t.start();
    }

    // The accept loop. Admitting: returns true once a peer presented the
    // token. Turning away (a front end is attached): every greeting is
    // refused, until that front end leaves or the program quits.
    private boolean accept(ServerSocketChannel listener, boolean turnAway) throws IOException {
        final HashMap<SocketChannel, Pending> pending = new HashMap<>();
        try (Selector sel = Selector.open()) {
            mListenSelector = sel;
            listener.configureBlocking(false);
            listener.register(sel, SelectionKey.OP_ACCEPT);
            for (;;) {
                if (mQuitting || (turnAway && !isAttached())) return false;
                long now = System.nanoTime();
                long next = Long.MAX_VALUE;
                for (var it = pending.entrySet().iterator(); it.hasNext();) {
                    var e = it.next();
                    if (e.getValue().deadline - now <= 0) {
                        it.remove();
                        refuse(e.getKey(), 0, turnAway ? ANOTHER_ATTACHED : "no greeting in time");
                    } else {
                        next = Math.min(next, e.getValue().deadline - now);
                    }
                }
                if (next == Long.MAX_VALUE) sel.select();
                else sel.select(Math.max(1, next / 1_000_000));
                for (SelectionKey k : sel.selectedKeys()) {
                    if (!k.isValid()) continue;
                    if (k.channel() == listener) {
                        for (SocketChannel s; (s = listener.accept()) != null;) {
                            if (pending.size() >= MAX_PENDING) {
                                // The oldest waiter makes room: a flood of new
                                // connections cannot shut out one that greets
                                // at once.
                                SocketChannel oldest = null;
                                for (var e : pending.entrySet())
                                    if (oldest == null || e.getValue().deadline - pending.get(oldest).deadline < 0)
                                        oldest = e.getKey();
                                pending.remove(oldest);
                                refuse(oldest, 0, "too many connections");
                            }
                            s.configureBlocking(false);
                            s.register(sel, SelectionKey.OP_READ);
                            pending.put(s, new Pending(new Wire.Reader(source(s)).limit(HELLO_MAX),
                                    System.nanoTime() + HELLO_WAIT_MS * 1_000_000L));
                        }
                        continue;
                    }
                    SocketChannel s = (SocketChannel) k.channel();
                    Pending p = pending.get(s);
                    if (p == null) continue;
                    byte[] body;
                    try {
                        body = p.in.poll();
                    } catch (IOException malformed) {
                        pending.remove(s);
                        refuse(s, 0, "malformed packet");
                        continue;
                    }
                    if (body == null) continue;  // not whole yet
                    pending.remove(s);
                    k.cancel();
                    // The greeting is read before the refusal is written:
                    // closed with unread bytes, the connection would be
                    // reset and the peer would never read the reason.
                    if (turnAway) refuse(s, helloId(body), ANOTHER_ATTACHED);
                    else if (admit(s, p.in, body)) return true;
                }
                sel.selectedKeys().clear();
            }
        } finally {
            mListenSelector = null;
            for (SocketChannel s : pending.keySet()) refuse(s, 0, ANOTHER_ATTACHED);
        }
    }

    private static final String ANOTHER_ATTACHED = "another front end is attached";

    // The request id of a greeting, for the reply that refuses it.
    private static int helloId(byte[] body) {
        try {
            Wire.Packet p = new Wire.Packet(body);
            p.u1();
            return p.i4();
        } catch (Wire.ProtocolException malformed) {
            return 0;
        }
    }

    // After a front end left: a new listener (on the same port when it is
    // free) with a new token, announced through the program's host, and a
    // thread that waits there for the next front end.
    private void listenAgain() {
        if (!mListens || mQuitting) return;
        stopTurningAway();
        final int port;
        final String token;
        synchronized (this) {
            int old = mListener != null ? mListener.socket().getLocalPort() : 0;
            ServerSocketChannel l = mListener != null && mListener.isOpen() ? mListener : null;
            if (l == null) try {
                l = ServerSocketChannel.open();
                try {
                    l.bind(new InetSocketAddress(InetAddress.getLoopbackAddress(), Math.max(old, 0)));
                } catch (IOException taken) {
                    l.close();
                    l = ServerSocketChannel.open();
                    l.bind(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0));
                }
            } catch (IOException e) {
                if (l != null) {
                    try {
                        l.close();
                    } catch (IOException ignored) {
                    }
                }
                return;  // the program goes on without a debugger
            }
            mListener = l;
            mToken = newToken();
            port = l.socket().getLocalPort();
            token = mToken;
        }
        try {
            nListening(mCx, getHostName(), port, token);
        } catch (RuntimeException | LinkageError e) {
            // the host could not be told: nobody can attach with this token
        }
        Thread t = new Thread(() -> {
            try {
                waitForConnection();
            } catch (IOException e) {
                // the listener failed: the program goes on without a debugger
            }
        }, "debugger-listen");
        t.setDaemon(true);
        t.start();
    }

    // Ends the thread that turned peers away (the front end left); the
    // listener stays open for the next front end.
    private void stopTurningAway() {
        Thread t;
        synchronized (this) {
            t = mTurnAway;
            mTurnAway = null;
        }
        if (t == null || t == Thread.currentThread()) return;
        Selector sel = mListenSelector;
        if (sel != null) sel.wakeup();
        try {
            t.join(5_000);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private record Pending(Wire.Reader in, long deadline) {}

    private static Wire.Source source(SocketChannel s) {
        return (b, off, len) -> s.read(ByteBuffer.wrap(b, off, len));
    }

    // Refuses a connection with a reason and closes it.
    private static void refuse(SocketChannel s, int id, String why) {
        try {
            // A packet this small fits the socket's send buffer whole.
            s.write(ByteBuffer.wrap(new Wire.Builder().u1(Wire.REFUSED).i4(id).string(why).packet()));
        } catch (IOException | RuntimeException ignored) {
            // the peer is gone or not reading: closed anyway
        }
        try {
            s.close();
        } catch (IOException ignored) {
        }
    }

    // The first packet of a connection: HELLO with the token makes it the
    // front end; anything else is refused.
    private boolean admit(SocketChannel s, Wire.Reader in, byte[] body) {
        int id = 0;
        boolean ok = false;
        try {
            Wire.Packet p = new Wire.Packet(body);
            if (p.u1() == Wire.HELLO) {
                id = p.i4();
                String token = p.string();
                p.end();
                ok = token != null && MessageDigest.isEqual(token.getBytes(), mToken.getBytes());
            }
        } catch (Wire.ProtocolException malformed) {
            ok = false;
        }
        if (!ok) {
            refuse(s, id, "wrong token");
            return false;
        }
        try {
            attach(s, in.limit(Wire.MAX_PACKET));
            send(mLink, new Wire.Builder().u1(Wire.WELCOME).i4(id));
            return true;
        } catch (IOException e) {
            try {
                s.close();
            } catch (IOException ignored) {
            }
            return false;
        }
    }

    private void attach(SocketChannel s, Wire.Reader in) throws IOException {
        // Every packet is written whole: sent at once, it is not held back
        // for the acknowledgement of the one before (a reply followed by the
        // next stop's event would otherwise wait for the peer's delayed
        // acknowledgement).
        s.setOption(StandardSocketOptions.TCP_NODELAY, true);
        Selector serve = Selector.open();
        Selector reader = Selector.open();
        try {
            s.register(serve, SelectionKey.OP_READ);
            s.register(reader, SelectionKey.OP_READ);
        } catch (IOException e) {
            serve.close();
            reader.close();
            throw e;
        }
        Link link = new Link(s, in, serve, reader);
        synchronized (mIo) {
            mQueued.clear();
        }
        mLink = link;
        Thread t = new Thread(() -> readLoop(link), "debugger-link");
        t.setDaemon(true);
        t.start();
    }

    // The reader thread, while the program runs: pause and abort at once,
    // every other request kept for the program's next stop.
    private void readLoop(Link link) {
        try {
            for (;;) {
                synchronized (mIo) {
                    // While the program is stopped its own thread reads. A
                    // quick stop ends without waking this thread (which looks
                    // again every few milliseconds); a long one puts it to
                    // sleep until the program goes on.
                    long stop = -1;
                    long stoppedSince = 0;
                    while (mServing > 0 && !link.closed) {
                        if (stop != mStops) {
                            stop = mStops;
                            stoppedSince = System.nanoTime();
                        }
                        if (System.nanoTime() - stoppedSince < LONG_STOP_NS) {
                            mIo.wait(QUICK_STOP_LOOK_MS);
                        } else {
                            mReaderAsleep = true;
                            mIo.wait();
                            mReaderAsleep = false;
                        }
                    }
                    if (link.closed) break;
                    for (byte[] body; (body = link.in.poll()) != null;) {
                        Wire.Packet p = new Wire.Packet(body);
                        int op = p.u1();
                        int id = p.i4();
                        int row = op - Wire.NATIVE_FIRST;
                        if (op == Wire.DETACH) {
                            send(link, new Wire.Builder().u1(Wire.RESULT).i4(id).u1(0));
                            throw new IOException("detached");
                        }
                        if (row == Wire.PAUSE_ROW || row == Wire.ABORT_ROW) reply(link, id, p, row);
                        else mQueued.add(body);
                    }
                }
                link.reader.select();
                link.reader.selectedKeys().clear();
            }
        } catch (IOException | InterruptedException e) {
            // The front end left, the link is gone or sent a malformed
            // packet: the program goes on without a front end.
            closeLink(link);
        } finally {
            try {
                link.reader.close();
            } catch (IOException ignored) {
            }
        }
    }

    // The next request for the program's thread: one the reader thread kept,
    // else one read here; null when the link is gone.
    private byte[] next(Link link) throws IOException {
        boolean waited = false;
        for (;;) {
            synchronized (mIo) {
                if (link.closed) return null;
                byte[] body = mQueued.poll();
                if (body != null) return body;
                body = waited ? link.in.poll() : link.in.buffered();
                if (body != null) return body;
            }
            // The answer to what was just sent is rarely there yet: wait
            // before reading rather than read in vain first.
            try {
                link.serve.select();
            } catch (ClosedSelectorException gone) {
                return null;  // the link closed meanwhile
            }
            link.serve.selectedKeys().clear();
            waited = true;
        }
    }

    // Serves requests until the front end says go (or leaves, or the link
    // is gone).
    void serve(int event) {
        Link link = mLink;
        if (link == null || link.closed) return;
        synchronized (mIo) {
            if (mServing++ == 0) ++mStops;
        }
        try {
            send(link, new Wire.Builder().u1(event).i4(0));
            for (;;) {
                byte[] body = next(link);
                if (body == null) return;
                Wire.Packet p = new Wire.Packet(body);
                int op = p.u1();
                int id = p.i4();
                if (op == Wire.GO) {
                    send(link, new Wire.Builder().u1(Wire.RESULT).i4(id).u1(0));
                    return;
                }
                if (op == Wire.DETACH) {
                    send(link, new Wire.Builder().u1(Wire.RESULT).i4(id).u1(0));
                    closeLink(link);
                    return;
                }
                if (op == Wire.SOURCE) {
                    source(link, id, p);
                    continue;
                }
                reply(link, id, p, op - Wire.NATIVE_FIRST);
            }
        } catch (IOException e) {
            closeLink(link);
        } finally {
            synchronized (mIo) {
                if (--mServing == 0 && mReaderAsleep) mIo.notifyAll();
            }
        }
    }

    private void reply(Link link, int id, Wire.Packet p, int row) throws IOException {
        if (row < 0 || row >= Wire.NATIVE_ARGS.length) {
            send(link, new Wire.Builder().u1(Wire.REFUSED).i4(id).string("unknown request"));
            return;
        }
        Object[] args;
        try {
            args = arguments(p, Wire.NATIVE_ARGS[row]);
        } catch (Wire.ProtocolException e) {
            send(link, new Wire.Builder().u1(Wire.REFUSED).i4(id).string(e.getMessage()));
            return;
        }
        try {
            byte[] result = call(row, args);
            Wire.Builder b = new Wire.Builder().u1(Wire.RESULT).i4(id);
            if (result == null) b.u1(0);
            else b.u1(1).bytes(result);
            send(link, b);
        } catch (NativeException e) {
            send(link, new Wire.Builder().u1(Wire.THROWN).i4(id).string(e.getMessage()));
        } catch (RuntimeException | LinkageError e) {
            send(link, new Wire.Builder().u1(Wire.THROWN).i4(id).string(e.toString()));
        }
    }

    private void source(Link link, int id, Wire.Packet p) throws IOException {
        Object[] a;
        try {
            a = arguments(p, Wire.SOURCE_ARGS);
        } catch (Wire.ProtocolException e) {
            send(link, new Wire.Builder().u1(Wire.REFUSED).i4(id).string(e.getMessage()));
            return;
        }
        try {
            byte[] text = nGetUnitSource(mCx, (String) a[0], (Integer) a[1], (String) a[2], (String) a[3],
                    (String) a[4], (Integer) a[5]);
            Wire.Builder b = new Wire.Builder().u1(Wire.RESULT).i4(id);
            if (text == null) b.u1(0);
            else b.u1(1).bytes(text);
            send(link, b);
        } catch (NativeException e) {
            send(link, new Wire.Builder().u1(Wire.THROWN).i4(id).string(e.getMessage()));
        } catch (RuntimeException | LinkageError e) {
            send(link, new Wire.Builder().u1(Wire.THROWN).i4(id).string(e.toString()));
        }
    }

    // The arguments of a request in their forms; the packet must end there.
    public static Object[] arguments(Wire.Packet p, String forms) throws Wire.ProtocolException {
        Object[] out = new Object[forms.length()];
        for (int i = 0; i < forms.length(); ++i) {
            switch (forms.charAt(i)) {
                case 'I': out[i] = p.i4(); break;
                case 'J': out[i] = p.i8(); break;
                case 'B': out[i] = (byte) p.u1(); break;
                default: out[i] = p.string(); break;
            }
        }
        p.end();
        return out;
    }

    private byte[] call(int row, Object[] a) {
        long cx = mCx;
        switch (row) {
            case 0: nAbort(cx); return null;
            case 1: return nGetFormObjects(cx, (Integer) a[0], (Long) a[1]);
            case 2: return nGetFrameValues(cx, (Integer) a[0], (Integer) a[1]);
            case 3: return nGetPackages(cx, (Byte) a[0]);
            case 4: return nGetPackageValues(cx, (Long) a[0]);
            case 5: return nGetTableValues(cx, (Long) a[0], (Integer) a[1], (Integer) a[2]);
            case 6: return nGetStack(cx);
            case 7: return nGetWatchValue(cx, (Integer) a[0], (String) a[1]);
            case 8: nManageBreakException(cx, (Integer) a[0], (Integer) a[1]); return null;
            case 9:
                nManageBreakLine(cx, (Integer) a[0], (String) a[1], (Integer) a[2], (String) a[3], (String) a[4],
                        (String) a[5], (Integer) a[6], (Integer) a[7]);
                return null;
            case 10: nPause(cx); return null;
            case 11: nSetFormValue(cx, (Long) a[0], (String) a[1]); return null;
            case 12: nSetFrameValue(cx, (Integer) a[0], (String) a[1]); return null;
            case 13: nSetPackageValue(cx, (Long) a[0], (String) a[1]); return null;
            case 14: nSetStepAction(cx, (Integer) a[0]); return null;
            case 15:
                nSetStepToAction(cx, (String) a[0], (Integer) a[1], (String) a[2], (String) a[3], (String) a[4],
                        (Integer) a[5], (Integer) a[6]);
                return null;
            case 16: nSetWatchValue(cx, (Integer) a[0], (String) a[1], (String) a[2]); return null;
            default: return nGetAlteredBpInfo(cx);
        }
    }

    // Writes a whole packet to the front end on its channel, which does not
    // block: waits for room when the peer reads slowly.
    private void send(Link link, Wire.Builder b) throws IOException {
        if (link == null || link.closed) return;
        SocketChannel peer = link.peer;
        ByteBuffer buf = ByteBuffer.wrap(b.packet());
        synchronized (mOutLock) {
            while (buf.hasRemaining()) {
                if (peer.write(buf) > 0) continue;
                if (link.write == null) {
                    link.write = Selector.open();
                    peer.register(link.write, SelectionKey.OP_WRITE);
                }
                try {
                    link.write.select();
                } catch (ClosedSelectorException gone) {
                    throw new IOException("the link closed");
                }
                link.write.selectedKeys().clear();
            }
        }
    }

    // The link ends: the program goes on without a front end and listens
    // for the next one.
    private void closeLink(Link link) {
        synchronized (mIo) {
            if (link.closed) return;
            link.closed = true;
            mQueued.clear();
            mIo.notifyAll();
        }
        try {
            link.peer.close();
        } catch (IOException ignored) {
        }
        // The reader thread leaves its wait and lets go of the channel; a
        // program thread waiting in serve() finds the link closed.
        link.reader.wakeup();
        try {
            link.serve.close();
            synchronized (mOutLock) {
                if (link.write != null) link.write.close();
            }
        } catch (IOException ignored) {
        }
        listenAgain();
    }

    // --- What the program's session calls ---

    // The program stopped: the front end inspects and steers it until go.
    public void suspended() {
        serve(Wire.SUSPENDED);
    }

    public void breakpointAltered() {
        Link link = mLink;
        if (link == null) return;
        try {
            send(link, new Wire.Builder().u1(Wire.ALTERED).i4(0));
        } catch (IOException e) {
            closeLink(link);
        }
    }

    public void quitting() {
        mQuitting = true;
        Link link = mLink;
        if (link != null) {
            try {
                send(link, new Wire.Builder().u1(Wire.QUITTING).i4(0));
            } catch (IOException ignored) {
            }
            closeLink(link);
        }
        Selector sel = mListenSelector;
        if (sel != null) sel.wakeup();
        synchronized (this) {
            try {
                if (mListener != null) mListener.close();
            } catch (IOException ignored) {
            }
        }
    }

    // The natives (registered by the program's session).
    private static native void nAbort(long cx);
    private static native byte[] nGetFormObjects(long cx, int kind, long parent);
    private static native byte[] nGetFrameValues(long cx, int kind, int frame);
    private static native byte[] nGetPackages(long cx, byte flags);
    private static native byte[] nGetPackageValues(long cx, long pkg);
    private static native byte[] nGetTableValues(long cx, long value, int first, int count);
    private static native byte[] nGetStack(long cx);
    private static native byte[] nGetWatchValue(long cx, int frame, String expression);
    private static native void nManageBreakException(long cx, int action, int number);
    private static native void nManageBreakLine(long cx, int action, String unit, int unitType, String file,
            String owner, String library, int kind, int line);
    private static native void nPause(long cx);
    private static native void nSetFormValue(long cx, long object, String value);
    private static native void nSetFrameValue(long cx, int frame, String assignment);
    private static native void nSetPackageValue(long cx, long pkg, String assignment);
    private static native void nSetStepAction(long cx, int kind);
    private static native void nSetStepToAction(long cx, String unit, int unitType, String file, String owner,
            String library, int kind, int line);
    private static native void nSetWatchValue(long cx, int frame, String expression, String assignment);
    private static native byte[] nGetAlteredBpInfo(long cx);
    // The program's host hands out a new address and token.
    private static native void nListening(long cx, String host, int port, String token);
    private static native byte[] nGetUnitSource(long cx, String unit, int unitType, String file, String owner,
            String library, int kind);
}
