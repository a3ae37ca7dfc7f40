package quorin.tbz.debugger.impl;

import java.io.ByteArrayOutputStream;
import java.io.EOFException;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.CharacterCodingException;
import java.nio.charset.CodingErrorAction;
import java.nio.charset.StandardCharsets;
import java.nio.ByteBuffer;

// The debugger's wire protocol (java/README.md): length-prefixed packets,
// big-endian integers, strings as UTF-8. The reader refuses malformed
// packets with a ProtocolException and never reads past a packet.
public final class Wire {
    private Wire() {}

    public static final int MAX_PACKET = 16 << 20;

    // Requests (front end to program).
    public static final int HELLO = 0x01;
    public static final int GO = 0x02;
    // The whole source of a unit (unit S, unit type I, file S, owner S,
    // library S, kind I): a front end that does not hold the unit shows it.
    public static final int SOURCE = 0x03;
    public static final String SOURCE_ARGS = "SISSSI";
    // The front end leaves: the program goes on without it (a stopped one
    // too) and listens for another front end.
    public static final int DETACH = 0x04;
    public static final int NATIVE_FIRST = 0x10;  // + row of the natives' table
    public static final int NATIVE_LAST = 0x10 + 17;

    // Replies and events (program to front end).
    public static final int RESULT = 0x81;
    public static final int THROWN = 0x82;
    public static final int REFUSED = 0x83;
    public static final int WELCOME = 0x90;
    public static final int SUSPENDED = 0x91;
    public static final int READY = 0x92;
    public static final int ALTERED = 0x93;
    public static final int QUITTING = 0x94;

    // Argument forms of each native, after the session handle (the row's
    // JNI signature without its leading J): I int, J long, B byte, S string.
    public static final String[] NATIVE_ARGS = {
        "",         // nAbort
        "IJ",       // nGetFormObjects
        "II",       // nGetFrameValues
        "B",        // nGetPackages
        "J",        // nGetPackageValues
        "JII",      // nGetTableValues
        "",         // nGetStack
        "IS",       // nGetWatchValue
        "II",       // nManageBreakException
        "ISISSSII", // nManageBreakLine
        "",         // nPause
        "JS",       // nSetFormValue
        "IS",       // nSetFrameValue
        "JS",       // nSetPackageValue
        "I",        // nSetStepAction
        "SISSSII",  // nSetStepToAction
        "ISS",      // nSetWatchValue
        "",         // nGetAlteredBpInfo
    };
    public static final int PAUSE_ROW = 10;
    public static final int ABORT_ROW = 0;

    public static class ProtocolException extends IOException {
        public ProtocolException(String why) {
            super(why);
        }
    }

    // One packet's bytes, read field by field.
    public static final class Packet {
        private final ByteBuffer in;

        public Packet(byte[] body) {
            in = ByteBuffer.wrap(body);
        }

        private void need(int n) throws ProtocolException {
            if (in.remaining() < n) throw new ProtocolException("packet too short");
        }

        public int u1() throws ProtocolException {
            need(1);
            return in.get() & 0xFF;
        }

        public int i4() throws ProtocolException {
            need(4);
            return in.getInt();
        }

        public long i8() throws ProtocolException {
            need(8);
            return in.getLong();
        }

        public byte[] bytes() throws ProtocolException {
            int n = i4();
            if (n < 0) throw new ProtocolException("negative length");
            need(n);
            byte[] b = new byte[n];
            in.get(b);
            return b;
        }

        // A string: ub1 0 for null, else 1 and the UTF-8 bytes.
        public String string() throws ProtocolException {
            int present = u1();
            if (present == 0) return null;
            if (present != 1) throw new ProtocolException("bad string mark");
            byte[] b = bytes();
            try {
                return StandardCharsets.UTF_8.newDecoder()
                        .onMalformedInput(CodingErrorAction.REPORT)
                        .onUnmappableCharacter(CodingErrorAction.REPORT)
                        .decode(ByteBuffer.wrap(b)).toString();
            } catch (CharacterCodingException e) {
                throw new ProtocolException("string not UTF-8");
            }
        }

        public void end() throws ProtocolException {
            if (in.hasRemaining()) throw new ProtocolException("packet too long");
        }
    }

    // Reads one packet from a stream; null at a clean end of the stream.
    public static byte[] read(InputStream stream) throws IOException {
        return new Reader(stream::read).packet();
    }

    // Where a Reader takes its bytes: like InputStream.read, and a source
    // that does not block may answer 0 when nothing is there yet.
    public interface Source {
        int read(byte[] b, int off, int len) throws IOException;
    }

    // Reads packets through its own buffer: a packet usually in one read
    // call, and a read that times out or finds nothing loses nothing (the
    // bytes read so far wait for the next call). Refuses malformed packets.
    public static final class Reader {
        private final Source in;
        private byte[] buf = new byte[8192];
        private int start;
        private int end;
        private int limit = MAX_PACKET;

        public Reader(Source in) {
            this.in = in;
        }

        // The longest packet body taken from here on: a peer not yet
        // admitted gets room for a greeting only, so that a declared length
        // never reserves memory before the token is checked.
        public Reader limit(int longest) {
            limit = Math.min(longest, MAX_PACKET);
            return this;
        }

        // One packet's body, reading until it is whole; null at a clean end
        // of the stream.
        public byte[] packet() throws IOException {
            for (;;) {
                byte[] body = whole();
                if (body != null) return body;
                if (!fill()) return null;
            }
        }

        // A packet already buffered, else one read call: a packet's body, or
        // null when no whole packet is there yet. EOFException at a clean
        // end of the stream.
        public byte[] poll() throws IOException {
            byte[] body = whole();
            if (body != null) return body;
            if (!fill()) throw new EOFException("the link closed");
            return whole();
        }

        // A packet already buffered, reading nothing; else null.
        public byte[] buffered() throws ProtocolException {
            return whole();
        }

        private byte[] whole() throws ProtocolException {
            int have = end - start;
            if (have < 4) return null;
            int n = length();
            if (n <= 0 || n > limit) throw new ProtocolException("bad packet length " + n);
            if (have - 4 < n) return null;
            byte[] body = java.util.Arrays.copyOfRange(buf, start + 4, start + 4 + n);
            start += 4 + n;
            if (start == end) start = end = 0;
            return body;
        }

        // The length word of the buffered packet (four bytes are there).
        private int length() {
            return ((buf[start] & 0xFF) << 24) | ((buf[start + 1] & 0xFF) << 16) | ((buf[start + 2] & 0xFF) << 8)
                    | (buf[start + 3] & 0xFF);
        }

        // One read call into the buffer; false at a clean end of the stream.
        private boolean fill() throws IOException {
            int have = end - start;
            room(have < 4 ? 4 : 4 + length());
            int r = in.read(buf, end, buf.length - end);
            if (r < 0) {
                if (have == 0) return false;
                throw new ProtocolException(have < 4 ? "truncated length" : "truncated packet");
            }
            end += r;
            return true;
        }

        // Room for `need` bytes from the start of the buffered data.
        private void room(int need) {
            if (buf.length - start >= need) return;
            byte[] to = need > buf.length ? new byte[Math.max(need, Math.min(2 * buf.length, MAX_PACKET + 4))] : buf;
            System.arraycopy(buf, start, to, 0, end - start);
            end -= start;
            start = 0;
            buf = to;
        }
    }

    // Builds one packet.
    public static final class Builder {
        private final ByteArrayOutputStream out = new ByteArrayOutputStream();

        public Builder u1(int v) {
            out.write(v);
            return this;
        }

        public Builder i4(int v) {
            out.write(v >>> 24);
            out.write(v >>> 16);
            out.write(v >>> 8);
            out.write(v);
            return this;
        }

        public Builder i8(long v) {
            i4((int) (v >>> 32));
            return i4((int) v);
        }

        public Builder bytes(byte[] b) {
            i4(b.length);
            out.write(b, 0, b.length);
            return this;
        }

        public Builder string(String s) {
            if (s == null) return u1(0);
            u1(1);
            return bytes(s.getBytes(StandardCharsets.UTF_8));
        }

        public Builder raw(byte[] b) {
            out.write(b, 0, b.length);
            return this;
        }

        public byte[] body() {
            return out.toByteArray();
        }

        public byte[] packet() {
            byte[] body = out.toByteArray();
            byte[] p = new byte[4 + body.length];
            ByteBuffer.wrap(p).putInt(body.length).put(body);
            return p;
        }
    }

    public static void write(OutputStream out, byte[] packet) throws IOException {
        synchronized (out) {
            out.write(packet);
            out.flush();
        }
    }
}
