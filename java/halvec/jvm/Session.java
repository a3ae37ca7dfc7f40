package halvec.jvm;

import java.io.IOException;
import java.lang.reflect.Array;
import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.BufferUnderflowException;
import java.nio.ByteBuffer;
import java.nio.channels.SocketChannel;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import jdk.net.ExtendedSocketOptions;
import jdk.net.UnixDomainPrincipal;

// One connection: its references (local ones die when a request opens a new
// frame; global ones live until deleted) and the requests it sends.
final class Session {
    // Value type codes of the bridge.
    static final int OBJECT = 0, STRING = 1, BOOLEAN = 2, BYTE = 3, CHAR = 4, SHORT = 5, INT = 6, LONG = 7,
            FLOAT = 8, DOUBLE = 9, VOID = 10, ID = 13;
    // Reply statuses.
    static final int VALUE = 2, THROWN = 3, ERROR = 23;
    // The library's code for "not an instance of the required class" (qzpjv 6).
    static final long NOT_INSTANCE = msgcode("qzpjv", 6);
    // The library's code for an array of the wrong kind (qzpjv 4), with the
    // words the in-process bridge uses.
    static final long WRONG_KIND = msgcode("qzpjv", 4);

    private final SocketChannel peer;
    private final Map<Integer, Object> refs = new HashMap<>();
    private final Set<Integer> globals = new HashSet<>();
    private final List<Integer> locals = new ArrayList<>();
    private int nextRef = 1;

    Session(SocketChannel peer) {
        this.peer = peer;
    }

    static long msgcode(String module, int number) {
        long code = 0;
        for (char c : module.toCharArray()) code = (code << 5) | (c - 'a');
        return (code << 7) | number;
    }

    static boolean sameUser(SocketChannel ch) {
        try {
            UnixDomainPrincipal p = ch.getOption(ExtendedSocketOptions.SO_PEERCRED);
            return p.user().getName().equals(System.getProperty("user.name"));
        } catch (IOException | UnsupportedOperationException e) {
            return false;
        }
    }

    // A request that does not parse or fit: answered with an error reply.
    static final class Malformed extends Exception {
        Malformed(String why) {
            super(why);
        }
    }

    // An array argument of another kind than the request's.
    static final class WrongKind extends Exception {
        WrongKind(String why) {
            super(why, null, false, false);
        }
    }

    // A value that fails the argument checks, with its position.
    static final class NotInstance extends Exception {
        final int position;

        NotInstance(int position) {
            super("not an instance", null, false, false);
            this.position = position;
        }
    }

    void serve() throws IOException {
        ByteBuffer len = Controller.frame(4);
        while (true) {
            len.clear();
            if (!Controller.readFully(peer, len)) return;
            len.flip();
            int n = len.getInt();
            // Too short for type and header, or too large: the stream cannot
            // be trusted any further.
            if (n < 5 || n > Controller.MAX_FRAME) return;
            ByteBuffer in = Controller.frame(n);
            Controller.readFully(peer, in);
            in.flip();
            int type = in.getInt();
            int header = in.get() & 0xFF;
            if ((header & 1) != 0) newFrame();
            if (type == 22) continue;  // connect: no reply
            ByteBuffer out = answer(type, (header & 2) != 0, in);
            out.flip();
            while (out.hasRemaining()) peer.write(out);
        }
    }

    private ByteBuffer answer(int type, boolean isStatic, ByteBuffer in) {
        Reply r = new Reply();
        try {
            handle(type, isStatic, in, r);
            if (in.hasRemaining()) throw new Malformed("bytes after the request");
        } catch (InvocationTargetException e) {
            r.thrown(ref(e.getCause()));
        } catch (NotInstance e) {
            r.error(NOT_INSTANCE, Integer.toString(e.position));
        } catch (WrongKind e) {
            r.error(WRONG_KIND, e.getMessage());
        } catch (Malformed | BufferUnderflowException | IllegalArgumentException | ClassCastException
                 | NullPointerException | NegativeArraySizeException e) {
            // NegativeArraySize and the like are the caller's errors too,
            // but Java reports them as exceptions: keep them as such.
            if (e instanceof NegativeArraySizeException || e instanceof NullPointerException) {
                r.thrown(ref(e));
            } else {
                r.error(0, "malformed request: " + e);
            }
        } catch (LinkageError | RuntimeException e) {
            r.thrown(ref(e));
        } catch (Exception e) {
            r.error(0, "request failed: " + e);
        }
        return r.frame();
    }

    private void handle(int type, boolean isStatic, ByteBuffer in, Reply r) throws Exception {
        switch (type) {
            case 1: {  // call method
                Class<?> cls = findClass(text(in));
                String name = text(in);
                String sig = text(in);
                Object obj = object(in.getInt());
                Method m = method(cls, name, sig, isStatic);
                if (!isStatic && !cls.isInstance(obj)) throw new NotInstance(1);
                Object[] args = arguments(in, m.getParameterTypes(), isStatic ? 0 : 1);
                Object result = m.invoke(isStatic ? null : obj, args);
                // A declared String comes back as a text, any other object
                // type as a reference.
                Class<?> rt = m.getReturnType();
                boolean plain = rt.isPrimitive() || rt == String.class;
                r.value(plain ? codeOf(rt) : OBJECT, plain ? result : ref(result));
                return;
            }
            case 4: {  // new object
                Class<?> cls = findClass(text(in));
                if (!"<init>".equals(text(in))) throw new Malformed("constructor name");
                String sig = text(in);
                in.getInt();
                Constructor<?> c = constructor(cls, sig);
                Object[] args = arguments(in, c.getParameterTypes(), 0);
                r.value(OBJECT, ref(c.newInstance(args)));
                return;
            }
            case 5:
                r.value(ID, ref(findClass(text(in))));
                return;
            case 6: {  // field id
                Object c = object(in.getInt());
                if (!(c instanceof Class)) throw new Malformed("not a class reference");
                r.value(ID, ref(field((Class<?>) c, text(in), text(in), isStatic)));
                return;
            }
            case 7: {  // get field
                int t = in.getInt();
                Object obj = object(in.getInt());
                Field f = field(findClass(text(in)), text(in), text(in), isStatic);
                Object v = f.get(isStatic ? null : requireNonNull(obj));
                r.value(t, t == OBJECT ? ref(v) : checked(t, v));
                return;
            }
            case 8: {  // set field
                int t = in.getInt();
                Object obj = object(in.getInt());
                Field f = field(findClass(text(in)), text(in), text(in), isStatic);
                Object v = tagged(in, f.getType(), 1 + (isStatic ? 0 : 1));
                if (t != OBJECT && codeOf(f.getType()) != t) throw new Malformed("field type");
                f.set(isStatic ? null : requireNonNull(obj), v);
                r.value(VOID, null);
                return;
            }
            case 9: {
                Object o = object(in.getInt());
                int id = ref(o);
                if (id != 0) {
                    locals.remove((Integer) id);
                    globals.add(id);
                }
                r.value(OBJECT, id);
                return;
            }
            case 10: {
                int id = in.getInt();
                if (!globals.remove(id)) throw new Malformed("not a global reference");
                refs.remove(id);
                r.value(VOID, null);
                return;
            }
            case 11: {
                Object a = requireNonNull(object(in.getInt()));
                if (!a.getClass().isArray())
                    throw new WrongKind("argument 1 is " + article(a.getClass().getTypeName()) + ", not an array");
                r.value(INT, Array.getLength(a));
                return;
            }
            case 12: {  // new array
                int t = in.getInt();
                int length = in.getInt();
                Class<?> elem = t == OBJECT ? findClass(text(in)) : classOf(t);
                r.value(OBJECT, ref(Array.newInstance(elem, length)));
                return;
            }
            case 13: {
                int t = in.getInt();
                Object arr = arrayOf(requireNonNull(object(in.getInt())), t);
                int index = in.getInt();
                Object v = Array.get(arr, index);
                r.value(t, t == OBJECT ? ref(v) : checked(t, v));
                return;
            }
            case 14: {
                int t = in.getInt();
                Object arr = arrayOf(requireNonNull(object(in.getInt())), t);
                int index = in.getInt();
                Object v = tagged(in, arr.getClass().getComponentType(), 3);
                Array.set(arr, index, v);
                r.value(VOID, null);
                return;
            }
            default:
                throw new Malformed("unknown request " + type);
        }
    }

    // The array an element request reads or writes, of the request's kind:
    // an object array for objects and texts, else of that primitive.
    private static Object arrayOf(Object o, int t) throws WrongKind, Malformed {
        Class<?> c = o.getClass();
        Class<?> component = c.getComponentType();
        boolean objects = t == OBJECT || t == STRING;
        if (component != null && (objects ? !component.isPrimitive() : component == classOf(t))) return o;
        String want = objects ? "an object array" : article(classOf(t).getName() + "[]");
        throw new WrongKind("argument 1 is " + article(c.getTypeName()) + " where the call expects " + want);
    }

    private static String article(String name) {
        return ("aeiou".indexOf(name.charAt(0)) >= 0 ? "an " : "a ") + name;
    }

    private static Object requireNonNull(Object o) {
        if (o == null) throw new NullPointerException();
        return o;
    }

    // A value read from an array or field must be of the requested kind.
    private static Object checked(int t, Object v) throws Malformed {
        if (v == null && t == STRING) return null;
        if (v == null || codeOf(v.getClass()) != t && !(t == STRING && v instanceof String)) {
            throw new Malformed("value is not of type " + t);
        }
        return v;
    }

    private void newFrame() {
        for (Integer id : locals) refs.remove(id);
        locals.clear();
    }

    private int ref(Object o) {
        if (o == null) return 0;
        while (nextRef == 0 || refs.containsKey(nextRef)) nextRef++;
        int id = nextRef++;
        refs.put(id, o);
        locals.add(id);
        return id;
    }

    private Object object(int id) throws Malformed {
        if (id == 0) return null;
        Object o = refs.get(id);
        if (o == null) throw new Malformed("no live reference " + Integer.toUnsignedString(id));
        return o;
    }

    static String text(ByteBuffer in) throws Malformed {
        int n = in.getShort() & 0xFFFF;
        if (n == 0) return "";
        byte[] b = new byte[n];
        in.get(b);
        if (in.get() != 0) throw new Malformed("text not terminated");
        return new String(b, StandardCharsets.UTF_8);
    }

    static Class<?> findClass(String name) throws ClassNotFoundException {
        try {
            return Class.forName(name.replace('/', '.'), true, ClassLoader.getSystemClassLoader());
        } catch (ClassNotFoundException e) {
            throw new NoClassDefFoundError(name);
        }
    }

    static int codeOf(Class<?> c) {
        if (c == void.class) return VOID;
        if (c == boolean.class || c == Boolean.class) return BOOLEAN;
        if (c == byte.class || c == Byte.class) return BYTE;
        if (c == char.class || c == Character.class) return CHAR;
        if (c == short.class || c == Short.class) return SHORT;
        if (c == int.class || c == Integer.class) return INT;
        if (c == long.class || c == Long.class) return LONG;
        if (c == float.class || c == Float.class) return FLOAT;
        if (c == double.class || c == Double.class) return DOUBLE;
        if (c == String.class) return STRING;
        return OBJECT;
    }

    static Class<?> classOf(int t) throws Malformed {
        switch (t) {
            case STRING: return String.class;
            case BOOLEAN: return boolean.class;
            case BYTE: return byte.class;
            case CHAR: return char.class;
            case SHORT: return short.class;
            case INT: return int.class;
            case LONG: return long.class;
            case FLOAT: return float.class;
            case DOUBLE: return double.class;
            default: throw new Malformed("type code " + t);
        }
    }

    // The parameter types of a JNI signature "(...)R"; the return type last.
    static List<Class<?>> parseSignature(String sig) throws ClassNotFoundException, Malformed {
        List<Class<?>> out = new ArrayList<>();
        if (!sig.startsWith("(")) throw new Malformed("signature " + sig);
        int i = 1;
        boolean inParams = true;
        while (i < sig.length()) {
            if (inParams && sig.charAt(i) == ')') {
                inParams = false;
                i++;
                continue;
            }
            int start = i;
            while (i < sig.length() && sig.charAt(i) == '[') i++;
            if (i >= sig.length()) throw new Malformed("signature " + sig);
            if (sig.charAt(i) == 'L') {
                int end = sig.indexOf(';', i);
                if (end < 0) throw new Malformed("signature " + sig);
                i = end + 1;
            } else {
                i++;
            }
            out.add(typeOf(sig.substring(start, i)));
        }
        if (inParams || out.isEmpty()) throw new Malformed("signature " + sig);
        return out;
    }

    static Class<?> typeOf(String d) throws ClassNotFoundException, Malformed {
        switch (d) {
            case "Z": return boolean.class;
            case "B": return byte.class;
            case "C": return char.class;
            case "S": return short.class;
            case "I": return int.class;
            case "J": return long.class;
            case "F": return float.class;
            case "D": return double.class;
            case "V": return void.class;
            default:
                if (d.startsWith("L")) return findClass(d.substring(1, d.length() - 1));
                if (d.startsWith("[")) return findClass(d);
                throw new Malformed("type " + d);
        }
    }

    static Method method(Class<?> cls, String name, String sig, boolean isStatic) throws Exception {
        List<Class<?>> types = parseSignature(sig);
        Class<?> ret = types.remove(types.size() - 1);
        Class<?>[] params = types.toArray(new Class<?>[0]);
        for (Class<?> c = cls; c != null; c = c.getSuperclass()) {
            try {
                Method m = c.getDeclaredMethod(name, params);
                if (m.getReturnType() == ret && Modifier.isStatic(m.getModifiers()) == isStatic) return accessible(m);
            } catch (NoSuchMethodException e) {
                // look further up
            }
        }
        try {
            Method m = cls.getMethod(name, params);  // interface defaults
            if (m.getReturnType() == ret && Modifier.isStatic(m.getModifiers()) == isStatic) return accessible(m);
        } catch (NoSuchMethodException e) {
            // below
        }
        throw new NoSuchMethodError(name + sig);
    }

    static Constructor<?> constructor(Class<?> cls, String sig) throws Exception {
        List<Class<?>> types = parseSignature(sig);
        if (types.remove(types.size() - 1) != void.class) throw new Malformed("constructor signature " + sig);
        try {
            return accessible(cls.getDeclaredConstructor(types.toArray(new Class<?>[0])));
        } catch (NoSuchMethodException e) {
            throw new NoSuchMethodError("<init>" + sig);
        }
    }

    static Field field(Class<?> cls, String name, String sig, boolean isStatic) throws Exception {
        Class<?> type = typeOf(sig);
        for (Class<?> c = cls; c != null; c = c.getSuperclass()) {
            try {
                Field f = c.getDeclaredField(name);
                if (f.getType() == type && Modifier.isStatic(f.getModifiers()) == isStatic) return accessible(f);
            } catch (NoSuchFieldException e) {
                // look further up
            }
        }
        throw new NoSuchFieldError(name);
    }

    // Members of modules closed to us stay callable only when public.
    static <T extends java.lang.reflect.AccessibleObject> T accessible(T m) {
        try {
            m.setAccessible(true);
        } catch (RuntimeException e) {
            // not opened: public members still work
        }
        return m;
    }

    // An argument list: u16 count, then each value untagged by the
    // parameter's type. `offset` shifts the positions errors name.
    private Object[] arguments(ByteBuffer in, Class<?>[] params, int offset) throws Exception {
        int count = in.getShort() & 0xFFFF;
        if (count != params.length) throw new Malformed("the list holds " + count + " values, the method takes " + params.length);
        Object[] out = new Object[count];
        for (int k = 0; k < count; k++) out[k] = untagged(in, params[k], k + 1 + offset);
        return out;
    }

    private Object untagged(ByteBuffer in, Class<?> type, int position) throws Exception {
        switch (codeOf(type)) {
            case STRING: {
                String s = text(in);
                return s.isEmpty() ? null : s;
            }
            case BOOLEAN: return in.get() != 0;
            case BYTE: return in.get();
            case CHAR: return in.getChar();
            case SHORT: return in.getShort();
            case INT: return in.getInt();
            case LONG: return in.getLong();
            case FLOAT: return in.getFloat();
            case DOUBLE: return in.getDouble();
            default: {
                Object o = object(in.getInt());
                if (o != null && !type.isInstance(o)) throw new NotInstance(position);
                return o;
            }
        }
    }

    private Object tagged(ByteBuffer in, Class<?> type, int position) throws Exception {
        int t = in.getInt();
        int want = codeOf(type);
        if (t == OBJECT && (want == OBJECT || want == STRING)) {
            Object o = object(in.getInt());
            if (o != null && !type.isInstance(o)) throw new NotInstance(position);
            return o;
        }
        if (t != want) throw new Malformed("value of type " + t + " for " + type.getName());
        return untagged(in, type, position);
    }

    // A reply being built.
    static final class Reply {
        private ByteBuffer out = Controller.frame(64);

        Reply() {
            out.position(4);
        }

        private void need(int n) {
            if (out.remaining() >= n) return;
            ByteBuffer bigger = Controller.frame(Math.max(out.capacity() * 2, out.position() + n));
            out.flip();
            bigger.put(out);
            out = bigger;
        }

        void head(int status) {
            out.position(4);
            need(5);
            out.putInt(status);
            out.put((byte) 0);
        }

        void value(int t, Object v) {
            head(VALUE);
            need(12);
            out.putInt(t);
            switch (t) {
                case VOID: break;
                case STRING: putText((String) v); break;
                case BOOLEAN: out.put((byte) (((Boolean) v) ? 1 : 0)); break;
                case BYTE: out.put((Byte) v); break;
                case CHAR: out.putChar((Character) v); break;
                case SHORT: out.putShort((Short) v); break;
                case INT: out.putInt((Integer) v); break;
                case LONG: out.putLong((Long) v); break;
                case FLOAT: out.putFloat((Float) v); break;
                case DOUBLE: out.putDouble((Double) v); break;
                default: out.putInt((Integer) v); break;  // references and ids
            }
        }

        void thrown(int exception) {
            head(THROWN);
            need(4);
            out.putInt(exception);
        }

        void error(long code, String text) {
            head(ERROR);
            need(4);
            out.putInt((int) code);
            putText(text);
        }

        private void putText(String s) {
            byte[] b = s == null ? new byte[0] : s.getBytes(StandardCharsets.UTF_8);
            if (b.length > 0xFFFF) {
                error(0, "a text of " + b.length + " bytes does not fit a frame's text field");
                return;
            }
            need(b.length + 3);
            out.putShort((short) b.length);
            if (b.length > 0) {
                out.put(b);
                out.put((byte) 0);
            }
        }

        ByteBuffer frame() {
            out.putInt(0, out.position() - 4);
            return out;
        }
    }
}
