package quorin.tbz.debugger.ui;

import java.awt.Component;
import java.awt.Dimension;
import java.awt.Frame;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import javax.swing.SwingUtilities;

// A frame of the debugger UI as a component that a native window can host:
// its name (the pane or dialog name), title, kind and preferred size. While
// hosted, the component lives in an embedded frame whose window is a child
// of the native window (X11), and follows that window's size and activation.
public final class UIJVComponent {
    private final String mName;
    private final String mTitle;
    private final boolean mDialog;
    private final boolean mModal;
    private final DebugUIModel mModel;
    private Component mComponent;  // null without a display
    private Frame mHost;           // the embedded frame, while hosted

    public UIJVComponent(DebugUIModel model, String name, Component component) {
        mModel = model;
        mName = name;
        mTitle = name;
        mDialog = DebugUIModel.DIALOGS.contains(name);
        mModal = false;
        mComponent = component;
    }

    public String getName() { return mName; }
    public String getTitle() { return mTitle; }
    public boolean isModal() { return mModal; }
    public boolean isDialog() { return mDialog; }

    // The component's preferred size, but no smaller than the frames the
    // debugger UI shows by itself: an empty pane asks for very little.
    public Dimension getSize() {
        if (mComponent == null) return mDialog ? new Dimension(360, 160) : new Dimension(420, 260);
        Dimension d = mComponent.getPreferredSize();
        Dimension least = mDialog ? new Dimension(400, 110) : new Dimension(380, 260);
        return new Dimension(Math.max(d.width, least.width), Math.max(d.height, least.height));
    }

    // Shows the component inside the native window with this id (an X11
    // window of this display), filling it. Called once per hosting window.
    public void hostIn(int window) throws Exception {
        if (mComponent == null) throw new IllegalStateException("the frame " + mName + " has no display to show on");
        if (mHost != null) throw new IllegalStateException("the frame " + mName + " is hosted already");
        long id = window & 0xFFFFFFFFL;
        onUi(() -> {
            Frame f = (Frame) Class.forName("sun.awt.X11.XEmbeddedFrame")
                    .getConstructor(long.class, boolean.class).newInstance(id, false);
            f.add(mComponent);
            f.setSize(getSize());
            f.setVisible(true);
            f.validate();
            mHost = f;
        });
    }

    // The hosting window's view has a new size: the embedded frame fills it.
    public void setHostSize(int width, int height) {
        if (width < 1 || height < 1) return;
        SwingUtilities.invokeLater(() -> {
            if (mHost == null) return;
            mHost.setSize(width, height);
            mHost.validate();
        });
    }

    // The hosting window is gone: the component is no longer shown.
    public void releaseComponent() throws Exception {
        Frame f = mHost;
        mHost = null;
        if (f != null) onUi(() -> {
            f.removeAll();
            f.dispose();
        });
        mComponent = null;
        mModel.frameVisible(mName, false);
    }

    public void activate() throws Exception {
        mModel.frameVisible(mName, true);
        activation(true);
    }

    public void deactivate() throws Exception { activation(false); }

    // Whether the embedded frame is the active window of this VM.
    public boolean isHostActive() throws Exception {
        boolean[] active = {false};
        onUi(() -> active[0] = mHost != null && mHost.isActive());
        return active[0];
    }

    // The embedded frame takes part in this VM's focus as its hosting
    // window is activated and deactivated.
    private void activation(boolean on) throws Exception {
        Frame f = mHost;
        if (f == null) return;
        Method m = f.getClass().getMethod("synthesizeWindowActivation", boolean.class);
        SwingUtilities.invokeLater(() -> {
            try {
                m.invoke(f, on);
            } catch (ReflectiveOperationException e) {
                mModel.message("The debugger frame " + mName + " could not be activated: " + e);
            }
        });
    }

    private interface Step { void run() throws Exception; }

    // Runs a step on the event dispatch thread and waits for it; its
    // failure is the caller's.
    private static void onUi(Step step) throws Exception {
        Exception[] failed = {null};
        Runnable r = () -> {
            try {
                step.run();
            } catch (Exception e) {
                failed[0] = e;
            }
        };
        if (SwingUtilities.isEventDispatchThread()) r.run();
        else {
            try {
                SwingUtilities.invokeAndWait(r);
            } catch (InvocationTargetException e) {
                throw new IllegalStateException(e.getCause());
            }
        }
        if (failed[0] != null) throw failed[0];
    }
}
