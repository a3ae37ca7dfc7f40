package quorin.tbz.debugger.impl;

import java.io.BufferedInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.net.SocketTimeoutException;
import java.security.MessageDigest;
import java.security.SecureRandom;
import java.util.HexFormat;
import java.util.concurrent.LinkedBlockingQueue;
import quorin.tbz.debugger.api.NativeException;

// The program's end of the debugger link. It listens on the loopback
// interface on a free port and accepts one front end, the first that
// presents the one-time token handed out with the address; every other
// peer is refused. A reader thread takes the front end's packets: pause and
// abort are carried out at once (the program may be running), every other
// request waits for the program's thread, which serves requests only while
// it is stopped in suspended() or processPackets(), until the front end
// says go. Each request calls one native; its reply carries the native's
// byte array unchanged.
public class DbgServer {
    private volatile long mCx;
    private final ServerSocket mListener;
    private final String mToken;
    private Socket mPeer;
    private OutputStream mOut;
    private final LinkedBlockingQueue<byte[]> mRequests = new LinkedBlockingQueue<>();
    private volatile boolean mClosed;
    public final DbgPacketProcessor mPacketProcessor = new DbgPacketProcessor(this);

    // A wait for the front end's first packet on an accepted connection:
    // a guard against peers that connect and say nothing.
    private static final int HELLO_WAIT_MS = 30_000;
    private static final byte[] CLOSED = new byte[0];

    public DbgServer(long cx) throws IOException {
        mCx = cx;
        mListener = new ServerSocket();
        mListener.bind(new InetSocketAddress(InetAddress.getLoopbackAddress(), 0));
        byte[] secret = new byte[24];
        new SecureRandom().nextBytes(secret);
        mToken = HexFormat.of().formatHex(secret);
    }

    // The front end already listens at host:port: the program connects to
    // it (no token: the program chose its peer).
    public DbgServer(long cx, int port, String host) throws IOException {
        mCx = cx;
        mListener = null;
        mToken = null;
        Socket s = new Socket(host, port);
        attach(s, new BufferedInputStream(s.getInputStream()));
    }

    // The program's session, set by the program when it takes a server the
    // front end made (single-process mode).
    public void setSession(long cx) {
        mCx = cx;
    }

    public int getPort() {
        return mListener == null ? 0 : mListener.getLocalPort();
    }

    public String getHostName() {
        return InetAddress.getLoopbackAddress().getHostAddress();
    }

    public String getToken() {
        return mToken;
    }

    // Returns when a front end presented the token; the listener closes.
    public void waitForConnection() throws IOException {
        if (mPeer != null) return;
        try {
            for (;;) {
                Socket s = mListener.accept();
                if (admit(s)) return;
            }
        } finally {
            mListener.close();
        }
    }

    private boolean admit(Socket s) {
        try {
            s.setSoTimeout(HELLO_WAIT_MS);
            // Read through a buffer (a packet in one call, not a call per
            // byte); the link's reader goes on with the same buffer.
            InputStream in = new BufferedInputStream(s.getInputStream());
            byte[] body = Wire.read(in);
            boolean ok = false;
            int id = 0;
            if (body != null) {
                Wire.Packet p = new Wire.Packet(body);
                if (p.u1() == Wire.HELLO) {
                    id = p.i4();
                    String token = p.string();
                    p.end();
                    ok = token != null && MessageDigest.isEqual(token.getBytes(), mToken.getBytes());
                }
            }
            if (!ok) {
                Wire.write(s.getOutputStream(), new Wire.Builder().u1(Wire.REFUSED).i4(id).string("refused").packet());
                s.close();
                return false;
            }
            s.setSoTimeout(0);
            attach(s, in);
            send(new Wire.Builder().u1(Wire.WELCOME).i4(id));
            return true;
        } catch (IOException e) {
            try {
                s.close();
            } catch (IOException ignored) {
            }
            return false;
        }
    }

    private void attach(Socket s, InputStream in) throws IOException {
        // Every packet is written whole: sent at once, it is not held back
        // for the acknowledgement of the one before (a reply followed by the
        // next stop's event would otherwise wait for the peer's delayed
        // acknowledgement).
        s.setTcpNoDelay(true);
        mPeer = s;
        mOut = s.getOutputStream();
        Thread reader = new Thread(() -> readLoop(in), "debugger-link");
        reader.setDaemon(true);
        reader.start();
    }

    // The reader: pause and abort at once, everything else to the program.
    private void readLoop(InputStream in) {
        try {
            for (;;) {
                byte[] body = Wire.read(in);
                if (body == null) break;
                Wire.Packet p = new Wire.Packet(body);
                int op;
                int id;
                try {
                    op = p.u1();
                    id = p.i4();
                } catch (Wire.ProtocolException e) {
                    break;
                }
                int row = op - Wire.NATIVE_FIRST;
                if (row == Wire.PAUSE_ROW || row == Wire.ABORT_ROW) {
                    reply(id, p, row);
                } else {
                    mRequests.put(body);
                }
            }
        } catch (IOException | InterruptedException e) {
            // The link is gone: the program goes on without a front end.
        }
        mClosed = true;
        mRequests.offer(CLOSED);
    }

    // Serves requests until the front end says go (or the link is gone).
    void serve(int event) {
        if (mClosed || mOut == null) return;
        try {
            send(new Wire.Builder().u1(event).i4(0));
            for (;;) {
                byte[] body = mRequests.take();
                if (body == CLOSED) {
                    mRequests.offer(CLOSED);
                    return;
                }
                Wire.Packet p = new Wire.Packet(body);
                int op = p.u1();
                int id = p.i4();
                if (op == Wire.GO) {
                    send(new Wire.Builder().u1(Wire.RESULT).i4(id).u1(0));
                    return;
                }
                reply(id, p, op - Wire.NATIVE_FIRST);
            }
        } catch (IOException | InterruptedException e) {
            mClosed = true;
        }
    }

    private void reply(int id, Wire.Packet p, int row) throws IOException {
        if (row < 0 || row >= Wire.NATIVE_ARGS.length) {
            send(new Wire.Builder().u1(Wire.REFUSED).i4(id).string("unknown request"));
            return;
        }
        Object[] args;
        try {
            args = arguments(p, Wire.NATIVE_ARGS[row]);
        } catch (Wire.ProtocolException e) {
            send(new Wire.Builder().u1(Wire.REFUSED).i4(id).string(e.getMessage()));
            return;
        }
        try {
            byte[] result = call(row, args);
            Wire.Builder b = new Wire.Builder().u1(Wire.RESULT).i4(id);
            if (result == null) b.u1(0);
            else b.u1(1).bytes(result);
            send(b);
        } catch (NativeException e) {
            send(new Wire.Builder().u1(Wire.THROWN).i4(id).string(e.getMessage()));
        } catch (RuntimeException | LinkageError e) {
            send(new Wire.Builder().u1(Wire.THROWN).i4(id).string(e.toString()));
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

    private void send(Wire.Builder b) throws IOException {
        if (mOut != null) Wire.write(mOut, b.packet());
    }

    // --- What the program's session calls ---

    // The program stopped: the front end inspects and steers it until go.
    public void suspended() {
        serve(Wire.SUSPENDED);
    }

    public void breakpointAltered() {
        try {
            if (!mClosed) send(new Wire.Builder().u1(Wire.ALTERED).i4(0));
        } catch (IOException e) {
            mClosed = true;
        }
    }

    public void quitting() {
        try {
            if (!mClosed) send(new Wire.Builder().u1(Wire.QUITTING).i4(0));
        } catch (IOException ignored) {
        }
        mClosed = true;
        try {
            if (mPeer != null) mPeer.close();
            if (mListener != null) mListener.close();
        } catch (IOException ignored) {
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
}
