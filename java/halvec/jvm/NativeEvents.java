package halvec.jvm;

// The way back to native code: deliver is bound by the native helper when
// the first event callback is registered. An id the native side no longer
// knows reaches nothing.
public final class NativeEvents {
    private NativeEvents() {}

    public static native void deliver(long callbackId, int number, Object event);
}
