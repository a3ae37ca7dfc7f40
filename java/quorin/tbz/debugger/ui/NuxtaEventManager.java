package quorin.tbz.debugger.ui;

import halvec.jvm.NativeEvents;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;

// Hands the debugger UI's events to the native side (through the callback
// id the native helper set) and to listeners in Java (tests, the
// out-of-process front end).
public final class NuxtaEventManager {
    private volatile long mCallbackId;
    private final List<Consumer<DebugUIEvent>> mListeners = new ArrayList<>();

    public void setCallbackId(long id) {
        mCallbackId = id;
    }

    public long getCallbackId() {
        return mCallbackId;
    }

    public synchronized void addListener(Consumer<DebugUIEvent> listener) {
        mListeners.add(listener);
    }

    // Posts one event on the calling thread.
    public void post(int number, String argument) {
        DebugUIEvent e = new DebugUIEvent(number, argument);
        List<Consumer<DebugUIEvent>> copy;
        synchronized (this) {
            copy = new ArrayList<>(mListeners);
        }
        for (Consumer<DebugUIEvent> l : copy) l.accept(e);
        long id = mCallbackId;
        if (id != 0) NativeEvents.deliver(id, number, e);
    }

    // Posts `count` events numbered `number` from a new thread, their
    // arguments "0", "1", ...; the stress test of the native queue uses it.
    public Thread postMany(int number, int count) {
        Thread t = new Thread(() -> {
            for (int i = 0; i < count; i++) post(number, Integer.toString(i));
        }, "debugger-ui-events");
        t.start();
        return t;
    }
}
