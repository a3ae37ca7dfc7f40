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
        });
    }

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
        if (p != null) p.stop();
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
    public void exited() { mModel.console("The program ended."); }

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

    public DbgLocation getDbgLocation() { return mModel.getCurrent(); }
    public DbgLocation getBpLocation() { return mModel.getBpLocation(); }

    public boolean isStoredPuOnStack(String owner, String name) { return mModel.isStoredOnStack(owner, name); }
}
