package quorin.tbz.debugger.ui;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Set;
import quorin.tbz.debugger.api.DbgLocation;
import quorin.tbz.debugger.api.DbgSource;

// The state of the debugger UI, kept apart from any window so it works (and
// is tested) without a display. Every change that the native side must hear
// of is posted through the event manager with its event number.
public final class DebugUIModel {
    public static final List<String> PANES = List.of("Debug Console", "Stack", "Variables", "Watch",
            "Form Values", "Breakpoints", "Triggers", "Packages", "Globals");
    public static final List<String> DIALOGS = List.of("Break", "Break On Exception", "Debug Trigger");

    // Event numbers of the native side.
    public static final int EV_RUN = 1, EV_HIDE_KEEP = 2, EV_SHOW_PANE = 3, EV_HIDE_PANE = 4, EV_SUSPENDED = 5,
            EV_EXITED = 6, EV_RESUMED = 7, EV_SHOW_FRAME = 8, EV_HIDE_FRAME = 9, EV_SHOW_AGAIN = 10,
            EV_BREAK_ADDED = 0xB, EV_BREAK_REMOVED = 0xC, EV_BREAK_CHANGED = 0xD, EV_GOTO_BREAK = 0xE,
            EV_CLOSE_FOCUS = 0xF, EV_NEXT_WINDOW = 0x10, EV_KEY = 0x11, EV_STOP_ONLY = 0x14, EV_MESSAGE = 0x15;

    public enum State { NONE, LISTENING, RUNNING, SUSPENDED, STOP_ONLY }

    private final NuxtaEventManager mEvents;
    private final Set<String> mShownPanes = new LinkedHashSet<>();
    private final Set<String> mOpenDialogs = new LinkedHashSet<>();
    private final Set<String> mVisibleFrames = new LinkedHashSet<>();
    private final List<DbgBreakpoint> mBreakpoints = new ArrayList<>();
    private final List<String> mConsole = new ArrayList<>();
    private final List<String> mStack = new ArrayList<>();
    private final List<String> mStoredOnStack = new ArrayList<>();  // "OWNER.NAME"
    private final List<String> mVariables = new ArrayList<>();
    private final List<String> mPackages = new ArrayList<>();
    // Watch expressions in the order added, with their values at this stop.
    private final java.util.LinkedHashMap<String, String> mWatches = new java.util.LinkedHashMap<>();
    private Actions mActions;
    private final List<Runnable> mViews = new ArrayList<>();
    private State mState = State.NONE;
    private DbgLocation mCurrent;
    private DbgLocation mBpLocation;

    public DebugUIModel(NuxtaEventManager events) {
        mEvents = events;
    }

    // What the panes and dialogs ask of the attached program; failures
    // come back as exceptions whose message the user reads.
    public interface Actions {
        void refresh() throws Exception;  // the values of this stop again
        void assign(String assignment) throws Exception;
        void breakAt(String unit, int line) throws Exception;
        void breakOnException(int number) throws Exception;
    }

    public synchronized void setActions(Actions a) {
        mActions = a;
    }

    // Runs a pane's or dialog's request; a failure is told in the console.
    public void act(String what, Action action) {
        Actions a;
        synchronized (this) {
            a = mActions;
        }
        try {
            if (a == null) throw new IllegalStateException("no program is attached");
            action.run(a);
        } catch (Exception e) {
            message(what + ": " + (e.getMessage() != null ? e.getMessage() : e.toString()));
        }
    }

    public interface Action {
        void run(Actions a) throws Exception;
    }

    // --- Watches and the values of a stop ---

    public void addWatch(String expression) {
        String e = expression == null ? "" : expression.trim();
        if (e.isEmpty()) return;
        boolean stopped;
        synchronized (this) {
            mWatches.putIfAbsent(e, "");
            stopped = mState == State.SUSPENDED;
        }
        changed(0, null);
        if (stopped) act("Watch", Actions::refresh);
    }

    public void removeWatch(String expression) {
        synchronized (this) {
            mWatches.remove(expression);
        }
        changed(0, null);
    }

    public synchronized List<String> watchExpressions() {
        return new ArrayList<>(mWatches.keySet());
    }

    // The values of this stop: variables of the top frame, watches (by
    // expression) and packages, each as the lines its pane shows.
    public void stopValues(List<String> variables, java.util.Map<String, String> watches, List<String> packages) {
        synchronized (this) {
            mVariables.clear();
            mVariables.addAll(variables);
            for (java.util.Map.Entry<String, String> w : mWatches.entrySet())
                w.setValue(watches.getOrDefault(w.getKey(), ""));
            mPackages.clear();
            mPackages.addAll(packages);
        }
        changed(0, null);
    }

    // A view (a Swing pane) to refresh after every change.
    public synchronized void addView(Runnable view) {
        mViews.add(view);
    }

    private void changed(int event, String argument) {
        List<Runnable> views;
        synchronized (this) {
            views = new ArrayList<>(mViews);
        }
        for (Runnable v : views) v.run();
        if (event != 0) mEvents.post(event, argument);
    }

    public static void checkPane(String name) {
        if (!PANES.contains(name)) throw new IllegalArgumentException("no pane " + name);
    }

    public static void checkDialog(String name) {
        if (!DIALOGS.contains(name)) throw new IllegalArgumentException("no dialog " + name);
    }

    public void togglePane(String name) {
        checkPane(name);
        boolean show;
        synchronized (this) {
            show = !mShownPanes.remove(name);
            if (show) mShownPanes.add(name);
        }
        changed(show ? EV_SHOW_PANE : EV_HIDE_PANE, name);
    }

    public void openDialog(String name) {
        checkDialog(name);
        synchronized (this) {
            mOpenDialogs.add(name);
        }
        changed(EV_SHOW_FRAME, name);
    }

    public void closeDialog(String name) {
        checkDialog(name);
        boolean was;
        synchronized (this) {
            was = mOpenDialogs.remove(name);
        }
        if (was) changed(EV_HIDE_FRAME, name);
    }

    // The frame of a pane or dialog is shown (true) or hidden by the native side.
    public void frameVisible(String name, boolean visible) {
        if (!PANES.contains(name) && !DIALOGS.contains(name))
            throw new IllegalArgumentException("no frame " + name);
        synchronized (this) {
            if (visible) mVisibleFrames.add(name);
            else mVisibleFrames.remove(name);
        }
        changed(0, null);
    }

    public synchronized boolean isPaneShown(String name) { return mShownPanes.contains(name); }
    public synchronized boolean isFrameVisible(String name) { return mVisibleFrames.contains(name); }
    public synchronized Set<String> visibleFrames() { return new LinkedHashSet<>(mVisibleFrames); }
    public synchronized State getState() { return mState; }
    public synchronized DbgLocation getCurrent() { return mCurrent; }
    public synchronized DbgLocation getBpLocation() { return mBpLocation; }

    // --- Breakpoints ---

    // Adds a breakpoint at the location or removes the one there; true when
    // the line has one afterwards.
    public boolean toggleBreak(DbgLocation at) {
        boolean added;
        synchronized (this) {
            DbgBreakpoint found = find(at);
            added = found == null;
            if (added) mBreakpoints.add(new DbgBreakpoint(at));
            else mBreakpoints.remove(found);
        }
        changed(added ? EV_BREAK_ADDED : EV_BREAK_REMOVED, null);
        return added;
    }

    public void setBreakEnabled(DbgLocation at, boolean on) {
        synchronized (this) {
            DbgBreakpoint b = find(at);
            if (b == null) return;
            b.setEnabled(on);
        }
        changed(EV_BREAK_CHANGED, null);
    }

    private DbgBreakpoint find(DbgLocation at) {
        for (DbgBreakpoint b : mBreakpoints)
            if (b.getLocation().equals(at)) return b;
        return null;
    }

    public synchronized List<DbgBreakpoint> breakpoints(DbgSource source) {
        List<DbgBreakpoint> out = new ArrayList<>();
        for (DbgBreakpoint b : mBreakpoints)
            if (source == null || b.getLocation().getSource().equals(source)) out.add(b);
        return out;
    }

    // The user picked a breakpoint in the Breakpoints pane: the native side
    // opens its editor.
    public void gotoBreakpoint(DbgLocation at) {
        synchronized (this) {
            mBpLocation = at;
        }
        changed(EV_GOTO_BREAK, null);
    }

    // --- The program ---

    public void listening() {
        synchronized (this) {
            mState = State.LISTENING;
        }
        changed(0, null);
    }

    public void running() {
        synchronized (this) {
            mState = State.RUNNING;
            mCurrent = null;
        }
        changed(EV_RUN, null);
    }

    // The program stopped at `at` with this stack (top first); stored units
    // on it are named "OWNER.NAME".
    public void suspendedAt(DbgLocation at, List<String> stack, List<String> storedOnStack) {
        synchronized (this) {
            mState = State.SUSPENDED;
            mCurrent = at;
            mStack.clear();
            mStack.addAll(stack);
            mStoredOnStack.clear();
            mStoredOnStack.addAll(storedOnStack);
        }
        changed(EV_SUSPENDED, null);
    }

    public void resumed() {
        synchronized (this) {
            mState = State.RUNNING;
            mVariables.clear();
            mPackages.clear();
            mStack.clear();
            mStoredOnStack.clear();
        }
        changed(EV_RESUMED, null);
    }

    public void stopOnly() {
        synchronized (this) {
            mState = State.STOP_ONLY;
        }
        changed(EV_STOP_ONLY, null);
    }

    // The link ended without the program saying it quits (killed, or it
    // crashed): the end is told as a lost program, not as one that ended.
    private boolean mLost;

    public synchronized void lost() { mLost = true; }

    // Whether the last end was a lost link; asking clears it.
    public synchronized boolean takeLost() {
        boolean was = mLost;
        mLost = false;
        return was;
    }

    public void exited() {
        synchronized (this) {
            mState = State.NONE;
            mCurrent = null;
            mStack.clear();
            mStoredOnStack.clear();
        }
        changed(EV_EXITED, null);
    }

    public synchronized boolean isStoredOnStack(String owner, String name) {
        return mState == State.SUSPENDED && mStoredOnStack.contains(owner + "." + name);
    }

    // A message for the user, shown by the native side.
    public void message(String text) {
        synchronized (this) {
            mConsole.add(text);
        }
        changed(EV_MESSAGE, text);
    }

    public void console(String line) {
        synchronized (this) {
            mConsole.add(line);
        }
        changed(0, null);
    }

    // The lines a pane shows.
    public synchronized List<String> paneLines(String pane) {
        checkPane(pane);
        switch (pane) {
            case "Debug Console":
                return new ArrayList<>(mConsole);
            case "Stack":
                return new ArrayList<>(mStack);
            case "Variables":
                return mState == State.SUSPENDED ? new ArrayList<>(mVariables) : new ArrayList<>();
            case "Packages":
                return mState == State.SUSPENDED ? new ArrayList<>(mPackages) : new ArrayList<>();
            case "Watch": {
                List<String> out = new ArrayList<>();
                for (java.util.Map.Entry<String, String> w : mWatches.entrySet())
                    out.add(w.getKey() + " = " + (mState == State.SUSPENDED ? w.getValue() : ""));
                return out;
            }
            case "Breakpoints": {
                List<String> out = new ArrayList<>();
                for (DbgBreakpoint b : mBreakpoints)
                    out.add((b.isEnabled() ? "" : "(disabled) ") + b.getLocation());
                return out;
            }
            default:
                return mState == State.SUSPENDED ? new ArrayList<>(Arrays.asList("(" + pane + ")"))
                                                 : Collections.emptyList();
        }
    }
}
