package halvec.jvm;

// What the bridge's tests call: statics, fields of each kind, a method that
// throws, texts beyond ASCII.
public class Probe {
    public static int counter;
    public static String label = "probe";
    public int value;
    public byte small;
    public long big;
    public double ratio;
    public boolean flag;
    public char letter;
    public String name;

    public Probe() {}

    public Probe(int value, String name) {
        this.value = value;
        this.name = name;
    }

    public static int zero() {
        return 0;
    }

    public static int add(int a, int b) {
        return a + b;
    }

    public static long widen(long a, short b, byte c) {
        return a + b + c;
    }

    public static String echo(String s) {
        return s;
    }

    public static int length(String s) {
        return s == null ? -1 : s.length();
    }

    public static float half(float f) {
        return f / 2;
    }

    public static char next(char c) {
        return (char) (c + 1);
    }

    public static boolean not(boolean b) {
        return !b;
    }

    public static long overflow() {
        return Math.multiplyExact(Long.MAX_VALUE, 2L);
    }

    public static void fail(String why) {
        throw new IllegalStateException(why);
    }

    public int twice() {
        return value * 2;
    }

    public String describe(Probe other) {
        return name + "/" + (other == null ? "null" : other.name);
    }
}
