package quorin.tbz.debugger.impl;

import java.io.PrintWriter;
import java.io.StringWriter;

// Helpers the native side calls.
public final class Utilities {
    private Utilities() {}

    // The stack trace of a throwable as one text.
    public static String getStackTrace(Throwable t) {
        StringWriter out = new StringWriter();
        t.printStackTrace(new PrintWriter(out));
        return out.toString();
    }
}
