package quorin.tbz.debugger.ui;

// One event of the debugger UI for the native side: its number and, for the
// events that carry one, an argument text (a frame name, a key, a message).
public final class DebugUIEvent {
    private final int mNumber;
    private final String mArgument;

    public DebugUIEvent(int number, String argument) {
        mNumber = number;
        mArgument = argument;
    }

    public int getNumber() {
        return mNumber;
    }

    public String getArgument() {
        return mArgument;
    }
}
