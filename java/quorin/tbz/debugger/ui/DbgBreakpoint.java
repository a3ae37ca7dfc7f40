package quorin.tbz.debugger.ui;

import quorin.tbz.debugger.api.DbgLocation;

// A breakpoint of the debugger UI: a location and whether it is enabled.
public final class DbgBreakpoint {
    private final DbgLocation mLocation;
    private volatile boolean mEnabled = true;

    public DbgBreakpoint(DbgLocation location) {
        mLocation = location;
    }

    public DbgLocation getLocation() { return mLocation; }
    public boolean isEnabled() { return mEnabled; }
    public void setEnabled(boolean on) { mEnabled = on; }
}
