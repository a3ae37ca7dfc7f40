package quorin.tbz.debugger.ui;

import java.awt.GraphicsEnvironment;
import java.io.IOException;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;
import quorin.tbz.debugger.api.DbgLocation;
import quorin.tbz.debugger.api.DbgSource;

// The debugger UI as the native side drives it: one per UI context, made
// with the no-argument constructor. Its state is the model; the Swing frames
// exist only when there is a display.
public class DebugUISession {
    private final NuxtaEventManager mEvents = new NuxtaEventManager();
    private final DebugUIModel mModel = new DebugUIModel(mEvents);
    private final DebugFrames mFrames = GraphicsEnvironment.isHeadless() ? null : new DebugFrames(mModel);
    private final AttachListener mListener = new AttachListener();
    private RemoteProgram mProgram;

    public NuxtaEventManager getNuxtaEventManager() { return mEvents; }
    public DebugUIModel getModel() { return mModel; }

    // --- The listener for programs to attach to ---

    public void startListener() throws IOException {
        mListener.start();
        mModel.listening();
    }

    public String getLocalHost() { return mListener.host(); }
    public String getLocalPort() { return mListener.port(); }
    // The listener's one-time token, which an announcing program must present.
    public String getToken() { return mListener.token(); }

    // The program to attach to (its debug server's address and token).
    public void setTarget(String host, int port, String token) {
        mListener.setTarget(new AttachListener.Target(host, port, token));
    }

    // --- Commands ---

    public synchronized void attach() throws IOException {
        AttachListener.Target t = mListener.target();
        if (t == null) throw new IllegalStateException("no program has announced itself to attach to");
        if (mProgram != null) throw new IllegalStateException("a program is attached already");
        mProgram = RemoteProgram.attach(t, mModel, () -> {
            synchronized (this) {
                mProgram = null;
            }
            mModel.setActions(null);
        });
        mModel.console("Attached to the program at " + t.host() + ":" + t.port() + ".");
    }

    // Attaches to the program whose debug server prints "address HOST:PORT
    // token TOKEN": the address and token as the user copied them.
    public void attachTo(String address, String token) throws IOException {
        String a = address == null ? "" : address.trim();
        String k = token == null ? "" : token.trim();
        int colon = a.lastIndexOf(':');
        if (colon <= 0 || colon == a.length() - 1)
            throw new IllegalArgumentException("the address is HOST:PORT, as halvec --debug-server prints it");
        int port;
        try {
            port = Integer.parseInt(a.substring(colon + 1));
        } catch (NumberFormatException e) {
            port = -1;
        }
        if (port < 1 || port > 65535) throw new IllegalArgumentException("the port is a number from 1 to 65535");
        if (!k.matches("[0-9a-fA-F]{16,128}"))
            throw new IllegalArgumentException("the token is the hexadecimal text after \"token\"");
        String host = a.substring(0, colon);
        // The debugger link is a loopback link: another host is not reached.
        if (!host.equals("127.0.0.1") && !host.equalsIgnoreCase("localhost") && !host.equals("::1"))
            throw new IllegalArgumentException("the program must run on this machine (127.0.0.1)");
        setTarget(host, port, k.toLowerCase(java.util.Locale.ROOT));
        attach();
    }

    // The pane requests of the native side: a watch, an assignment in the
    // stopped frame.
    public void addWatch(String expression) { mModel.addWatch(expression); }
    public void removeWatch(String expression) { mModel.removeWatch(expression); }
    public void assign(String assignment) { mModel.act("Assign", a -> a.assign(assignment)); }

    private synchronized RemoteProgram program() {
        if (mProgram == null) throw new IllegalStateException("no program is attached");
        return mProgram;
    }

    public void go() throws Exception { program().go(); }
    public void pause() throws Exception { program().pause(); }
    public void stop() throws Exception {
        RemoteProgram p;
        synchronized (this) {
            p = mProgram;
        }
        if (p == null) return;
        p.stop();
        mModel.console("Stop Program: the run ends (it fails with 6543).");
    }
    public void stepInto() throws Exception { program().step(RemoteProgram.STEP_INTO); }
    public void stepOver() throws Exception { program().step(RemoteProgram.STEP_OVER); }
    public void stepOut() throws Exception { program().step(RemoteProgram.STEP_OUT); }

    public void togglePane(String name) { mModel.togglePane(name); }
    public void openDialog(String name) { mModel.openDialog(name); }
    public void closeDialog(String name) { mModel.closeDialog(name); }

    // The native side shows or hides a frame itself (frames not hosted).
    public void showDebugFrame(String name) {
        mModel.frameVisible(name, true);
        if (mFrames != null) mFrames.show(name, true);
    }

    public void hideDebugFrame(String name) {
        mModel.frameVisible(name, false);
        if (mFrames != null) mFrames.show(name, false);
    }

    public UIJVComponent getUIJVComponent(String name) {
        if (!DebugUIModel.PANES.contains(name) && !DebugUIModel.DIALOGS.contains(name)) return null;
        return new UIJVComponent(mModel, name, mFrames == null ? null : mFrames.content(name));
    }

    // The native side has shown the stop, or the end of the program.
    public void suspended() { mModel.console("Stopped at " + mModel.getCurrent()); }
    public void exited() {
        mModel.console(mModel.takeLost() ? "The link to the program was lost: the program has gone."
                                         : "The program ended.");
    }

    // --- Breakpoints and locations (the eight location arguments) ---

    private static DbgLocation location(int line, String owner, String storage, int moduleType, String moduleName,
                                        String further, int kind, String name) {
        return new DbgLocation(DbgSource.of(owner, storage, moduleType, moduleName, kind, name), line);
    }

    public void stepToLine(int line, String owner, String storage, int moduleType, String moduleName,
                           String further, int kind, String name) throws Exception {
        program().runTo(location(line, owner, storage, moduleType, moduleName, further, kind, name));
    }

    public boolean toggleBreakAtLine(int line, String owner, String storage, int moduleType, String moduleName,
                                     String further, int kind, String name) throws Exception {
        DbgLocation at = location(line, owner, storage, moduleType, moduleName, further, kind, name);
        boolean set = mModel.toggleBreak(at);
        RemoteProgram p;
        synchronized (this) {
            p = mProgram;
        }
        if (p != null) p.breakpoint(at, set);
        return set;
    }

    public Enumeration<DbgBreakpoint> getBreakpoints(String owner, String storage, int moduleType,
                                                     String moduleName, String further, int kind, String name) {
        List<DbgBreakpoint> list =
                mModel.breakpoints(DbgSource.of(owner, storage, moduleType, moduleName, kind, name));
        return list.isEmpty() ? null : Collections.enumeration(list);
    }

    // The source of a unit the attached program holds and this side does
    // not (the eight location arguments); null when there is none.
    public String getSource(int line, String owner, String storage, int moduleType, String moduleName,
                            String further, int kind, String name) throws Exception {
        RemoteProgram p;
        synchronized (this) {
            p = mProgram;
        }
        if (p == null) return null;
        return p.source(DbgSource.of(owner, storage, moduleType, moduleName, kind, name));
    }

    public DbgLocation getDbgLocation() { return mModel.getCurrent(); }
    public DbgLocation getBpLocation() { return mModel.getBpLocation(); }

    public boolean isStoredPuOnStack(String owner, String name) { return mModel.isStoredOnStack(owner, name); }
}
