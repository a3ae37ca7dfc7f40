package quorin.tbz.debugger.client;

import java.nio.BufferUnderflowException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

// Decoders of the byte arrays the program's natives answer with: stack
// frames (locations), variable and watch values with their children,
// package lists and the altered-breakpoint notice. Integers are unsigned
// big-endian, a string is a ub2 byte count and UTF-8 bytes, a handle a ub4
// 0 and the ub4 id. A reply that is cut short or longer than its record is
// refused with an IllegalArgumentException.
public final class Replies {
    private Replies() {}

    // Location kinds: a stored unit, a unit of a session namespace, a unit
    // of a library file.
    public static final int STORED = 0;
    public static final int NAMESPACE = 2;
    public static final int LIBRARY = 4;

    // Variable kinds with children.
    public static final int RECORD = 5;
    public static final int COLLECTION = 7;

    // A place in the program: a stack frame, where a breakpoint stands.
    public static final class Location {
        public String unit, secondary, file, owner, library;
        public long kind, unitType, line, exception;

        // "PKG.BUMP line 4" (with the owner of a stored unit).
        public String describe() {
            String name = secondary != null && !secondary.isEmpty() ? secondary : unit;
            String where = owner != null && !owner.isEmpty() ? owner + "." + name : name;
            return where + " line " + line;
        }
    }

    // A variable, parameter, package variable or watch value.
    public static final class Value {
        public int kind, flag;
        public String name, text;
        public long handle, total;
        public final List<Value> children = new ArrayList<>();

        public boolean hasChildren() {
            return kind == RECORD || kind == COLLECTION;
        }
    }

    // An instantiated package.
    public static final class PackageInfo {
        public long handle;
        public boolean specOnly;
        public String name, namespace, owner;
    }

    // Where a breakpoint now stands, and the line that was asked for (0:
    // it could not be placed).
    public static final class Altered {
        public Location location;
        public long requested;
    }

    // One reply's fields in order.
    public static final class Reader {
        private final ByteBuffer in;

        public Reader(byte[] b) {
            if (b == null) throw new IllegalArgumentException("the reply has no bytes");
            in = ByteBuffer.wrap(b);
        }

        public long u4() { return in.getInt() & 0xFFFFFFFFL; }
        public int u2() { return in.getShort() & 0xFFFF; }
        public int u1() { return in.get() & 0xFF; }

        public long handle() {
            if (u4() != 0) throw new IllegalArgumentException("a handle's high word is not 0");
            return u4();
        }

        public String str() {
            byte[] b = new byte[u2()];
            in.get(b);
            return new String(b, StandardCharsets.UTF_8);
        }

        public Location location() {
            Location l = new Location();
            l.unit = str();
            l.secondary = str();
            l.file = str();
            l.owner = str();
            l.kind = u4();
            l.library = str();
            l.unitType = u4();
            l.line = u4();
            l.exception = u4();
            return l;
        }

        public Value value() {
            Value v = new Value();
            v.kind = u2();
            v.name = str();
            v.handle = handle();
            v.flag = u1();
            if (v.hasChildren()) {
                v.total = u4();
                long sent = u4();
                if (sent > v.total) throw new IllegalArgumentException("more children than the value has");
                for (long i = 0; i < sent; ++i) v.children.add(value());
            } else {
                v.text = str();
            }
            return v;
        }

        public List<Value> values() {
            List<Value> out = new ArrayList<>();
            for (long n = u4(), i = 0; i < n; ++i) out.add(value());
            return out;
        }

        public void end() {
            if (in.hasRemaining()) throw new IllegalArgumentException("bytes after the record");
        }
    }

    // Runs a decoder over the whole reply: a short reply or bytes left over
    // are refused alike.
    private interface Decoder<T> {
        T read(Reader r);
    }

    private static <T> T whole(byte[] b, Decoder<T> d) {
        Reader r = new Reader(b);
        try {
            T t = d.read(r);
            r.end();
            return t;
        } catch (BufferUnderflowException e) {
            throw new IllegalArgumentException("the reply is cut short");
        }
    }

    // nGetStack: the frames, innermost first.
    public static List<Location> stack(byte[] b) {
        return whole(b, r -> {
            List<Location> out = new ArrayList<>();
            for (int n = r.u2(), i = 0; i < n; ++i) out.add(r.location());
            return out;
        });
    }

    // nGetFrameValues, nGetPackageValues, nGetTableValues.
    public static List<Value> values(byte[] b) {
        return whole(b, Reader::values);
    }

    // nGetWatchValue.
    public static Value value(byte[] b) {
        return whole(b, Reader::value);
    }

    // A host object: its value (the shipped hosts give every object one)
    // and its handle, for listing its children and assigning it.
    public static final class HostObject {
        public Value value;
        public long handle;
    }

    // nGetFormObjects.
    public static List<HostObject> hostObjects(byte[] b) {
        return whole(b, r -> {
            List<HostObject> out = new ArrayList<>();
            for (long n = r.u4(), i = 0; i < n; ++i) {
                HostObject o = new HostObject();
                o.value = r.value();
                o.handle = r.handle();
                out.add(o);
            }
            return out;
        });
    }

    // nGetPackages.
    public static List<PackageInfo> packages(byte[] b) {
        return whole(b, r -> {
            List<PackageInfo> out = new ArrayList<>();
            for (long n = r.u4(), i = 0; i < n; ++i) {
                PackageInfo p = new PackageInfo();
                p.handle = r.handle();
                p.specOnly = r.u1() == 1;
                p.name = r.str();
                p.namespace = r.str();
                p.owner = r.str();
                out.add(p);
            }
            return out;
        });
    }

    // nGetAlteredBpInfo.
    public static Altered altered(byte[] b) {
        return whole(b, r -> {
            Altered a = new Altered();
            a.location = r.location();
            a.requested = r.u4();
            return a;
        });
    }

    // A value as lines "NAME = TEXT", children indented under records and
    // collections ("(3 of 25 shown)" when a collection has more).
    public static void format(Value v, String indent, List<String> out) {
        // Flag 1: an IN parameter (read only), or a watch that could not be
        // evaluated (its text is "######").
        String mark = v.flag == 1 && v.kind != 0 ? " (in)" : "";
        if (!v.hasChildren()) {
            out.add(indent + v.name + " = " + v.text + mark);
            return;
        }
        String what = v.kind == RECORD ? " (record)"
                : v.children.size() < v.total ? " (collection of " + v.total + ", the first " + v.children.size() + " shown)"
                : " (collection of " + v.total + ")";
        out.add(indent + v.name + what + mark);
        for (Value c : v.children) format(c, indent + "  ", out);
    }
}
