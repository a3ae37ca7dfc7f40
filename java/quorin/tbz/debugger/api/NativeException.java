package quorin.tbz.debugger.api;

// Thrown by the debugger's natives when a request fails; the message is the
// failure's first argument text, or null.
public class NativeException extends RuntimeException {
    public NativeException(String message) {
        super(message);
    }
}
