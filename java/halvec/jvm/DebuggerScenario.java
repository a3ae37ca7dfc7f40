package halvec.jvm;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import quorin.tbz.debugger.client.DbgClient;
import quorin.tbz.debugger.client.Replies;
import quorin.tbz.debugger.client.Replies.Location;
import quorin.tbz.debugger.client.Replies.Value;
import quorin.tbz.debugger.impl.DbgServer;
import quorin.tbz.debugger.impl.SingleProcess;
import quorin.tbz.debugger.impl.Wire;

// The debugger front end the remote-debugger test drives (test host:
// tests/rdbg). It runs on its own thread against the program the test host
// runs, checks every reply against the message layouts, and reports "ok"
// or what went wrong through result().
public final class DebuggerScenario {
    private DebuggerScenario() {}

    // Every wait is bounded: a guard against a hang, never a timing.
    private static final long WAIT = 120;
    private static CompletableFuture<String> outcome;

    // The shipped decoders; the scenario checks what they read.
    static final class Reader {
        final Replies.Reader in;

        Reader(byte[] b) {
            check(b != null, "no reply bytes");
            in = new Replies.Reader(b);
        }

        long u4() { return in.u4(); }
        int u1() { return in.u1(); }
        long handle() { return in.handle(); }
        String str() { return in.str(); }
        Location location() { return in.location(); }
        Value value() {
            Value v = in.value();
            // A collection sends its first window of ten; a record all.
            check(v.children.size() == (v.kind == 7 ? Math.min(v.total, 10) : v.total), "children sent");
            return v;
        }
        List<Value> values() {
            List<Value> out = new ArrayList<>();
            for (long n = u4(), i = 0; i < n; ++i) out.add(value());
            return out;
        }
        List<Location> stack() {
            List<Location> out = new ArrayList<>();
            for (int n = in.u2(), i = 0; i < n; ++i) out.add(location());
            return out;
        }
        void end() { in.end(); }
    }

    static void check(boolean ok, String what) {
        if (!ok) throw new AssertionError(what);
    }

    static byte[] ok(DbgClient.Reply r, String what) {
        check(!r.thrown(), what + " threw: " + r.message);
        return r.bytes;
    }

    static Value named(List<Value> list, String name) {
        for (Value v : list) if (v.name.equals(name)) return v;
        throw new AssertionError("no value " + name);
    }

    static List<Location> stack(DbgClient c) throws Exception {
        Reader r = new Reader(ok(c.stack(), "stack"));
        List<Location> s = r.stack();
        r.end();
        return s;
    }

    static Value watch(DbgClient c, String expression) throws Exception {
        Reader r = new Reader(ok(c.watch(0, expression), "watch " + expression));
        Value v = r.value();
        r.end();
        return v;
    }

    static void expectEvent(DbgClient c, int event, String what) throws Exception {
        int e = c.stopOrReady();
        check(e == event, what + ": event " + Integer.toHexString(e));
    }

    // Mode 1: the test host's program runs WORK(7), then SPIN.
    public static void start(String host, int port, String token) {
        outcome = CompletableFuture.supplyAsync(() -> {
            try {
                try (DbgClient wrong = new DbgClient(host, port, "not-the-token", WAIT)) {
                    return "a wrong token was accepted";
                } catch (DbgClient.RefusedException expected) {
                    // refused, as it must be
                }
                try (DbgClient c = new DbgClient(host, port, token, WAIT)) {
                    work(c);
                    spin(c);
                    check(c.event() == Wire.QUITTING, "quitting");
                }
                return "ok";
            } catch (Throwable t) {
                return t.toString();
            }
        });
    }

    static void work(DbgClient c) throws Exception {
        expectEvent(c, Wire.READY, "before the run");
        // Line 13 carries no code: the breakpoint moves to 14.
        ok(c.breakLine(1, "WORK", 0x80, null, null, null, 2, 13), "break line");
        check(c.event() == Wire.ALTERED, "altered notice");
        Reader alt = new Reader(ok(c.alteredBreakpoint(), "altered"));
        Location moved = alt.location();
        check(moved.unit.equals("WORK") && moved.line == 14, "moved to 14: " + moved.line);
        check(alt.u4() == 13, "asked for 13");
        alt.end();
        check(c.alteredBreakpoint().thrown(), "the notice goes once");
        ok(c.breakException(5, 1476), "exception breakpoint");
        check(c.breakException(5, 1476).thrown(), "a second one is refused");
        c.go();

        expectEvent(c, Wire.SUSPENDED, "at the breakpoint");
        List<Location> s = stack(c);
        check(s.size() == 1 && s.get(0).line == 14 && s.get(0).unit.equals("WORK"), "stack at 14");
        Reader lr = new Reader(ok(c.frameValues(2, 0), "locals"));
        List<Value> locals = lr.values();
        lr.end();
        Value rec = named(locals, "R");
        check(rec.kind == 5 && rec.total == 2 && rec.children.get(1).text.equals("x"), "record R");
        Value table = named(locals, "T");
        check(table.kind == 7 && table.total == 25 && table.children.size() == 10, "table T");
        Reader pr = new Reader(ok(c.frameValues(3, 0), "parameters"));
        Value pid = pr.values().get(0);
        check(pid.name.equals("P_ID") && pid.flag == 1 && pid.text.equals("7"), "parameter P_ID");
        Reader tw = new Reader(ok(c.tableValues(table.handle, 10, 10), "window"));
        List<Value> window = tw.values();
        tw.end();
        check(window.size() == 10 && window.get(0).name.equals("(11)") && window.get(0).text.equals("22")
                && window.get(9).text.equals("40"), "window 10 to 19");
        check(c.tableValues(table.handle, 20, 6).thrown(), "a window past the end");
        DbgClient.Reply forged = c.tableValues(table.handle ^ 0x00100000L, 0, 1);
        check(forged.thrown() && forged.message != null && forged.message.contains("names no value"),
                "a forged handle is refused as a value handle: " + forged.message);
        check(watch(c, "PKG.COUNTER").text.equals("######"), "PKG is not instantiated yet");
        check(watch(c, ":p_host").text.equals("from the host"), "host variable");
        check(watch(c, "nothing_here").text.equals("######"), "unknown watch");
        ok(c.setFrameValue(0, "n := 41;"), "assign");
        check(watch(c, "N").text.equals("41"), "assigned value read back");
        ok(c.step(1), "step into");
        c.go();

        expectEvent(c, Wire.SUSPENDED, "the package's initialisation");
        s = stack(c);
        check(s.size() == 2 && s.get(0).unit.equals("PKG") && s.get(0).line == 2, "in PKG's initialisation");
        ok(c.step(1), "step into");
        c.go();
        expectEvent(c, Wire.SUSPENDED, "back at the call");
        check(stack(c).get(0).line == 14, "back at 14");
        ok(c.step(1), "step into");
        c.go();

        expectEvent(c, Wire.SUSPENDED, "stepped into");
        s = stack(c);
        check(s.size() == 2 && s.get(0).unit.equals("PKG") && s.get(0).secondary.equals("PKG.BUMP")
                && s.get(1).line == 14, "in the package body, innermost first");
        check(c.tableValues(table.handle, 0, 1).thrown(), "a handle of the earlier stop");
        ok(c.step(3), "step out");
        c.go();

        expectEvent(c, Wire.SUSPENDED, "stepped out");
        s = stack(c);
        check(s.size() == 1 && s.get(0).line == 15, "back at 15");
        check(watch(c, "PKG.COUNTER").text.equals("1"), "COUNTER 1");
        Reader pk = new Reader(ok(c.packages(0), "packages"));
        long pkg = -1;
        for (long n = pk.u4(), i = 0; i < n; ++i) {
            long h = pk.handle();
            pk.u1();
            String name = pk.str();
            pk.str();
            pk.str();
            if (name.equals("PKG")) pkg = h;
        }
        pk.end();
        check(pkg > 0, "package PKG listed");
        Reader pv = new Reader(ok(c.packageValues(pkg), "package values"));
        check(named(pv.values(), "COUNTER").text.equals("1"), "COUNTER among PKG's values");
        Reader again = new Reader(ok(c.packages(0), "packages again"));
        again.u4();
        check(c.packageValues(pkg).thrown(), "a handle of the earlier package list");
        ok(c.step(2), "step over");
        c.go();

        expectEvent(c, Wire.SUSPENDED, "stepped over");
        check(stack(c).get(0).line == 16, "at 16");
        c.go();

        expectEvent(c, Wire.SUSPENDED, "the exception");
        s = stack(c);
        check(s.get(0).exception == 1476, "exception 1476");
        c.go();
    }

    static void spin(DbgClient c) throws Exception {
        expectEvent(c, Wire.READY, "before the endless loop");
        c.go();
        AtomicBoolean stopped = new AtomicBoolean();
        Thread pauser = new Thread(() -> {
            try {
                while (!stopped.get()) {
                    c.pause();
                    Thread.yield();
                }
            } catch (Exception e) {
                // the link went away: the main thread reports it
            }
        });
        pauser.start();
        expectEvent(c, Wire.SUSPENDED, "paused");
        stopped.set(true);
        pauser.join(WAIT * 1000);
        List<Location> s = stack(c);
        check(s.size() == 1 && s.get(0).unit.equals("SPIN"), "paused in SPIN");
        ok(c.abort(), "abort");
        c.go();
    }

    // Mode 3: a server for the program to take, and a front end that sets a
    // breakpoint before the run and lets it go.
    public static void startSingleProcess() throws Exception {
        DbgServer server = new DbgServer(0);
        SingleProcess.backend = server;
        CompletableFuture<Void> accepted = CompletableFuture.runAsync(() -> {
            try {
                server.waitForConnection();
            } catch (Exception e) {
                throw new RuntimeException(e);
            }
        });
        outcome = CompletableFuture.supplyAsync(() -> {
            try (DbgClient c = new DbgClient(server.getHostName(), server.getPort(), server.getToken(), WAIT)) {
                accepted.get(WAIT, TimeUnit.SECONDS);
                expectEvent(c, Wire.READY, "before the run");
                ok(c.breakLine(1, "SPIN", 0x80, null, null, null, 2, 5), "break line");
                c.go();
                return "ok";
            } catch (Throwable t) {
                return t.toString();
            }
        });
        accepted.get(WAIT, TimeUnit.SECONDS);
    }

    // The packet reader's refusals: every malformed packet is refused with a
    // ProtocolException, never read past; "ok" or the first case that was not.
    public static String wireRefusals() {
        byte[] nul = {};
        Object[][] streams = {
            {"zero length", new byte[] {0, 0, 0, 0}},
            {"negative length", new byte[] {(byte) 0x80, 0, 0, 1, 9}},
            {"beyond the limit", new byte[] {0x01, 0, 0, 1, 9}},
            {"truncated length", new byte[] {0, 0}},
            {"truncated body", new byte[] {0, 0, 0, 5, 1, 2}},
        };
        for (Object[] c : streams) {
            try {
                Wire.read(new java.io.ByteArrayInputStream((byte[]) c[1]));
                return "accepted: " + c[0];
            } catch (Wire.ProtocolException expected) {
                // refused
            } catch (java.io.IOException e) {
                return "other failure: " + c[0];
            }
        }
        // Packets split across reads, or several in one read, come out whole
        // and in order; a source that has nothing yet (0) loses nothing.
        byte[] two = {0, 0, 0, 2, 7, 8, 0, 0, 0, 1, 9};
        for (int piece : new int[] {1, 3, two.length}) {
            int[] at = {0};
            boolean[] empty = {false};
            Wire.Reader r = new Wire.Reader((b, off, len) -> {
                if (at[0] == two.length) return -1;
                if (empty[0] = !empty[0]) return 0;
                int n = Math.min(Math.min(piece, len), two.length - at[0]);
                System.arraycopy(two, at[0], b, off, n);
                at[0] += n;
                return n;
            });
            try {
                java.util.List<byte[]> got = new java.util.ArrayList<>();
                for (int calls = 0; calls < 100 && got.size() < 2; ++calls) {
                    byte[] p = r.poll();
                    if (p != null) got.add(p);
                }
                if (got.size() != 2 || !java.util.Arrays.equals(got.get(0), new byte[] {7, 8})
                        || !java.util.Arrays.equals(got.get(1), new byte[] {9}))
                    return "packets in pieces of " + piece + " misread";
                for (int calls = 0; calls < 3; ++calls)
                    if (r.poll() != null) return "a packet after the last, in pieces of " + piece;
                return "no end of the stream after pieces of " + piece;
            } catch (java.io.EOFException expected) {
                // the clean end after the last packet
            } catch (java.io.IOException e) {
                return "pieces of " + piece + ": " + e;
            }
        }
        Object[][] bodies = {
            // forms, body
            {"I", "int short", new byte[] {0, 0, 1}},
            {"J", "long short", new byte[] {0, 0, 0, 0, 0, 0, 0}},
            {"S", "bad string mark", new byte[] {2}},
            {"S", "string past the end", new byte[] {1, 0, 0, 0, 9, 'a'}},
            {"S", "negative string length", new byte[] {1, (byte) 0xFF, (byte) 0xFF, (byte) 0xFF, (byte) 0xFF}},
            {"S", "not UTF-8", new byte[] {1, 0, 0, 0, 1, (byte) 0xC3}},
            {"I", "bytes left over", new byte[] {0, 0, 0, 1, 7}},
            {"B", "empty", nul},
        };
        for (Object[] c : bodies) {
            try {
                DbgServer.arguments(new Wire.Packet((byte[]) c[2]), (String) c[0]);
                return "accepted: " + c[1];
            } catch (Wire.ProtocolException expected) {
                // refused
            }
        }
        try {
            Object[] a = DbgServer.arguments(new Wire.Packet(new Wire.Builder().i4(7).string(null).string("\u00e9").body()), "ISS");
            if (!a[0].equals(7) || a[1] != null || !"\u00e9".equals(a[2])) return "well-formed arguments misread";
        } catch (Wire.ProtocolException e) {
            return "well-formed arguments refused";
        }
        return "ok";
    }

    public static String result() {
        try {
            return outcome.get(WAIT, TimeUnit.SECONDS);
        } catch (Exception e) {
            return e.toString();
        }
    }
}
