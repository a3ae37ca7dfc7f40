package quorin.tbz.javaImporter;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.Objects;
import java.util.Set;

// Writes a Halvec package that wraps a Java class: one function (or
// procedure, for void) per public static method whose parameters and result
// have a Halvec form, each calling the method through the built-in JNI
// package. Methods of other shapes are listed as comments in the
// specification.
//
// Options: 0x1 names the package after the full class name (dots become
// "_"), else after the simple name; 0x2 takes in public static methods the
// class inherits; 0x4 adds a function per public static final field of such
// a type, named after the field. Bit 0x8 is the caller's (replace units
// without asking) and changes nothing here.
public final class JavaToHALVEC {
    public static final int FULL_NAME = 0x1, INHERITED = 0x2, CONSTANTS = 0x4;

    private static final Set<String> RESERVED = Set.of("BEGIN", "END", "IF", "THEN", "ELSE", "LOOP", "FOR",
            "WHILE", "RETURN", "FUNCTION", "PROCEDURE", "PACKAGE", "BODY", "IS", "AS", "IN", "OUT", "NULL", "AND",
            "OR", "NOT", "DECLARE", "EXCEPTION", "WHEN", "OTHERS", "RAISE", "TYPE", "RECORD", "TABLE", "SELECT",
            "FROM", "WHERE", "INSERT", "UPDATE", "DELETE", "EXIT", "GOTO", "CASE", "TRUE", "FALSE", "DEFAULT",
            "CURSOR", "OPEN", "CLOSE", "FETCH", "INTO", "VALUES", "SET", "ORDER", "BY", "GROUP", "HAVING",
            "START", "WITH", "CONNECT", "PRIOR", "DISTINCT", "ALL", "ANY", "BETWEEN", "LIKE", "CONSTANT", "SUBTYPE",
            "ELSIF", "COMMIT", "ROLLBACK", "SAVEPOINT", "LOCK", "MOD", "REM", "REVERSE", "USE", "WORK");

    private JavaToHALVEC() {}

    // A class that is there but gives no package (not public, nothing to
    // wrap). Its text is the reason alone: the window shows an exception as
    // its toString, and an exception's name would say the class is missing.
    public static final class Refused extends Exception {
        Refused(String why) {
            super(why, null, false, false);
        }

        @Override
        public String toString() {
            return getMessage();
        }
    }

    // The Halvec form of a Java type: the Halvec type, the JNI package's
    // argument procedure and call-function word, and the JNI descriptor.
    private record Form(String halvec, String add, String call, String descriptor) {}

    private static Form form(Class<?> t) {
        if (t == int.class) return new Form("NUMBER", "ADD_INT_ARG", "INT", "I");
        if (t == long.class) return new Form("NUMBER", "ADD_LONG_ARG", "LONG", "J");
        if (t == double.class) return new Form("NUMBER", "ADD_DOUBLE_ARG", "DOUBLE", "D");
        if (t == float.class) return new Form("NUMBER", "ADD_FLOAT_ARG", "FLOAT", "F");
        if (t == short.class) return new Form("HVS_INTEGER", "ADD_SHORT_ARG", "SHORT", "S");
        if (t == byte.class) return new Form("HVS_INTEGER", "ADD_BYTE_ARG", "BYTE", "B");
        if (t == char.class) return new Form("HVS_INTEGER", "ADD_CHAR_ARG", "CHAR", "C");
        if (t == boolean.class) return new Form("BOOLEAN", "ADD_BOOLEAN_ARG", "BOOLEAN", "Z");
        if (t == String.class) return new Form("VARCHAR2", "ADD_STRING_ARG", "STRING", "Ljava/lang/String;");
        if (t == void.class) return new Form(null, null, "VOID", "V");
        return null;
    }

    // A Halvec name for a Java name: upper case; a reserved word or a name
    // not starting with a letter gets the prefix "J_".
    static String halvecName(String javaName) {
        String n = javaName.toUpperCase(Locale.ROOT);
        if (RESERVED.contains(n) || n.isEmpty() || !Character.isLetter(n.charAt(0))) n = "J_" + n;
        return n;
    }

    // From the command line: CLASS [OPTIONS] prints the specification and the
    // body, each ended by a line "/", as a script of units.
    public static void main(String[] args) {
        if (args.length < 1 || args.length > 2) {
            System.err.println("usage: JavaToHALVEC CLASS [OPTIONS]");
            System.exit(2);
        }
        int options;
        try {
            options = args.length > 1 ? Integer.decode(args[1]) : 0;
        } catch (NumberFormatException e) {
            System.err.println("JavaToHALVEC: the options are a number (0x1 full name, 0x2 inherited, 0x4 constants): "
                    + args[1]);
            System.exit(2);
            return;
        }
        HALVECPackage p;
        try {
            p = importPackage(args[0], options);
        } catch (ClassNotFoundException | Refused e) {
            System.err.println("JavaToHALVEC: cannot import " + args[0] + ": " + e.getMessage());
            System.exit(1);
            return;
        } catch (LinkageError e) {
            // The class is there but cannot be loaded (a missing dependency).
            System.err.println("JavaToHALVEC: cannot load " + args[0] + ": " + e);
            System.exit(1);
            return;
        }
        System.out.print(p.getSpec() + "/\n" + p.getBody() + "/\n");
    }

    public static HALVECPackage importPackage(String className, int options) throws ClassNotFoundException, Refused {
        if (className == null || className.isBlank()) throw new ClassNotFoundException("no class name was given");
        String binary = className.trim().replace('/', '.');
        Class<?> c;
        try {
            c = Class.forName(binary, false, JavaToHALVEC.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            throw new ClassNotFoundException("no class " + binary + " on the class path");
        }
        if (!Modifier.isPublic(c.getModifiers())) throw new Refused(binary + " is not public");
        String jni = c.getName().replace('.', '/');
        String pkg = halvecName(((options & FULL_NAME) != 0 ? c.getName() : c.getSimpleName()).replace('.', '_'));

        List<Method> methods = new ArrayList<>();
        for (Method m : ((options & INHERITED) != 0 ? c.getMethods() : c.getDeclaredMethods())) {
            int mod = m.getModifiers();
            if (Modifier.isStatic(mod) && Modifier.isPublic(mod) && !m.isSynthetic() && !m.isBridge()) methods.add(m);
        }
        methods.sort(Comparator.comparing(Method::getName).thenComparing(m -> Arrays.toString(m.getParameterTypes())));

        StringBuilder spec = new StringBuilder("PACKAGE " + pkg + " IS\n");
        StringBuilder body = new StringBuilder("PACKAGE BODY " + pkg + " IS\n");
        spec.append("  -- Wraps the Java class ").append(c.getName()).append(".\n");
        // Java overloads whose types share a Halvec form (int, long, float
        // and double are all NUMBER) cannot be told apart in Halvec: of each
        // such group the method with the widest types is wrapped. When that
        // one takes a double or float, a whole-number overload of the group
        // (long before int) gets the calls whose numbers are whole and in its
        // range, so 42 stays 42 and does not become 42.0. The others are
        // listed as comments.
        Map<String, Method> chosen = new HashMap<>();
        for (Method m : methods) {
            String key = halvecKey(m);
            if (key == null) continue;
            Method had = chosen.get(key);
            if (had == null || width(m) > width(had)) chosen.put(key, m);
        }
        Map<String, Method> wholeOf = new HashMap<>();
        for (Method m : methods) {
            String key = halvecKey(m);
            if (key == null) continue;
            Method kept = chosen.get(key);
            if (m == kept || !wholeFor(kept, m)) continue;
            Method had = wholeOf.get(key);
            if (had == null || width(m) > width(had)) wholeOf.put(key, m);
        }
        Set<String> taken = new HashSet<>();
        for (Method m : methods) {
            String head = head(m);
            if (head == null) {
                spec.append("  -- not wrapped: ").append(m.toGenericString()).append('\n');
                continue;
            }
            Method kept = chosen.get(halvecKey(m));
            if (kept != m) {
                if (wholeOf.get(halvecKey(m)) == m) {
                    spec.append("  -- called for whole numbers by ").append(halvecName(m.getName())).append(": ")
                        .append(m.toGenericString()).append('\n');
                } else {
                    spec.append("  -- not wrapped (same Halvec parameters as ").append(kept.toGenericString())
                        .append("): ").append(m.toGenericString()).append('\n');
                }
                continue;
            }
            taken.add(halvecKey(m));
            spec.append("  ").append(head).append(";\n");
            body.append(methodBody(jni, m, head, wholeOf.get(halvecKey(m))));
        }
        if ((options & CONSTANTS) != 0) {
            for (java.lang.reflect.Field f : c.getFields()) {
                int mod = f.getModifiers();
                Form t = form(f.getType());
                if (!Modifier.isStatic(mod) || !Modifier.isFinal(mod) || t == null || t.halvec() == null) continue;
                String head = "FUNCTION " + halvecName(f.getName()) + " RETURN " + t.halvec();
                // A method without parameters of the same name comes first.
                if (!taken.add(halvecName(f.getName()) + "()")) {
                    spec.append("  -- not wrapped (a method has its name): field ").append(f.getName()).append('\n');
                    continue;
                }
                spec.append("  ").append(head).append(";\n");
                body.append("  ").append(head).append(" IS\n  BEGIN\n    RETURN JNI.GET_").append(t.call())
                    .append("_FIELD(TRUE, NULL, '").append(jni).append("', '").append(f.getName()).append("', '")
                    .append(t.descriptor()).append("');\n  END;\n");
            }
        }
        // Only static members are wrapped: a class without any that have a
        // Halvec form would give an empty package, so the import says why.
        if (taken.isEmpty())
            throw new Refused(c.getName() + " has no public static method or field with a Halvec form"
                    + " (only static members are wrapped); no package was made");
        spec.append("END ").append(pkg).append(";\n");
        body.append("END ").append(pkg).append(";\n");
        return new HALVECPackage(pkg, spec.toString(), body.toString());
    }

    // What tells Halvec subprograms apart: the name and the families of the
    // parameters' Halvec types (the result does not). HVS_INTEGER and NUMBER
    // are one family: a call with a number literal fits both, so the compiler
    // cannot choose between them. Null when the method has no form.
    private static String halvecKey(Method m) {
        if (form(m.getReturnType()) == null) return null;
        StringBuilder k = new StringBuilder(halvecName(m.getName())).append('(');
        for (Class<?> p : m.getParameterTypes()) {
            Form f = form(p);
            if (f == null || f.halvec() == null) return null;
            k.append(f.halvec().equals("HVS_INTEGER") ? "NUMBER" : f.halvec()).append(',');
        }
        return k.append(')').toString();
    }

    // How much of a NUMBER a method's parameters and result keep: double
    // the most (fractions and range), then long, int, float.
    private static int width(Method m) {
        int w = rank(m.getReturnType());
        for (Class<?> p : m.getParameterTypes()) w += rank(p);
        return w;
    }

    // A char, short or byte holds less than any of the NUMBER forms.
    private static int rank(Class<?> t) {
        if (t == double.class) return 4;
        if (t == long.class) return 3;
        if (t == int.class) return 2;
        if (t == float.class) return 1;
        return 0;
    }

    // "FUNCTION NAME(P1 NUMBER, ...) RETURN T" or "PROCEDURE ...", null when a
    // type has no Halvec form.
    private static String head(Method m) {
        Form r = form(m.getReturnType());
        if (r == null) return null;
        StringBuilder h = new StringBuilder(r.halvec() == null ? "PROCEDURE " : "FUNCTION ");
        h.append(halvecName(m.getName()));
        Class<?>[] ps = m.getParameterTypes();
        for (int i = 0; i < ps.length; i++) {
            Form p = form(ps[i]);
            if (p == null || p.halvec() == null) return null;
            h.append(i == 0 ? "(" : ", ").append("P").append(i + 1).append(' ').append(p.halvec());
        }
        if (ps.length > 0) h.append(')');
        if (r.halvec() != null) h.append(" RETURN ").append(r.halvec());
        return h.toString();
    }

    private static boolean floating(Class<?> t) {
        return t == double.class || t == float.class;
    }

    // Whether `w` can take the calls of `kept` whose numbers are whole: it
    // takes a long or an int where `kept` takes a double or float (at least
    // once), the same type everywhere else, and its result has the same
    // Halvec form.
    private static boolean wholeFor(Method kept, Method w) {
        Class<?>[] k = kept.getParameterTypes(), p = w.getParameterTypes();
        if (k.length != p.length || !Objects.equals(form(kept.getReturnType()).halvec(), form(w.getReturnType()).halvec()))
            return false;
        boolean any = false;
        for (int i = 0; i < k.length; i++) {
            if (floating(k[i])) {
                if (p[i] != long.class && p[i] != int.class) return false;
                any = true;
            } else if (k[i] != p[i]) {
                return false;
            }
        }
        return any;
    }

    private static String methodBody(String jni, Method m, String head, Method whole) {
        Form r = form(m.getReturnType());
        StringBuilder b = new StringBuilder("  ").append(head).append(" IS\n    J_ARGS JNI.ARGLIST;\n");
        // A declared text needs its length: the longest text there is.
        if (r.halvec() != null)
            b.append("    J_RESULT ").append(r.halvec().equals("VARCHAR2") ? "VARCHAR2(32767)" : r.halvec()).append(";\n");
        b.append("  BEGIN\n");
        if (whole == null) {
            b.append(call(jni, m, r.halvec() != null, "    "));
        } else {
            // Whole numbers in the range of the whole-number overload go to it.
            Class<?>[] ps = whole.getParameterTypes();
            StringBuilder cond = new StringBuilder();
            for (int i = 0; i < ps.length; i++) {
                if (!floating(m.getParameterTypes()[i])) continue;
                String p = "P" + (i + 1);
                String range = ps[i] == long.class ? "-9223372036854775808 AND 9223372036854775807"
                                                   : "-2147483648 AND 2147483647";
                if (cond.length() > 0) cond.append(" AND ");
                cond.append(p).append(" = TRUNC(").append(p).append(") AND ").append(p).append(" BETWEEN ").append(range);
            }
            b.append("    IF ").append(cond).append(" THEN\n").append(call(jni, whole, r.halvec() != null, "      "))
             .append("    ELSE\n").append(call(jni, m, r.halvec() != null, "      ")).append("    END IF;\n");
        }
        if (m.getParameterCount() > 0) b.append("    JNI.DESTROY_ARG_LIST(J_ARGS);\n");
        if (r.halvec() != null) b.append("    RETURN J_RESULT;\n");
        b.append("  END;\n");
        return b.toString();
    }

    // The statements that call `m` with the wrapper's parameters.
    private static String call(String jni, Method m, boolean result, String indent) {
        Form r = form(m.getReturnType());
        Class<?>[] ps = m.getParameterTypes();
        StringBuilder sig = new StringBuilder("(");
        for (Class<?> p : ps) sig.append(form(p).descriptor());
        sig.append(')').append(r.descriptor());
        StringBuilder b = new StringBuilder();
        if (ps.length > 0) {
            b.append(indent).append("J_ARGS := JNI.CREATE_ARG_LIST(").append(ps.length).append(");\n");
            for (int i = 0; i < ps.length; i++)
                b.append(indent).append("JNI.").append(form(ps[i]).add()).append("(J_ARGS, P").append(i + 1).append(");\n");
        }
        String call = "JNI.CALL_" + r.call() + "_METHOD(TRUE, NULL, '" + jni + "', '" + m.getName() + "', '" + sig
                + "', " + (ps.length > 0 ? "J_ARGS" : "NULL") + ")";
        if (!result) b.append(indent).append(call).append(";\n");
        else b.append(indent).append("J_RESULT := ").append(call).append(";\n");
        return b.toString();
    }
}
