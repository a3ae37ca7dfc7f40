package quorin.tbz.debugger.ui;

import java.awt.Component;
import java.awt.Dimension;

// A frame of the debugger UI as a component that a native window can host:
// its name (the pane or dialog name), title, kind and preferred size.
public final class UIJVComponent {
    private final String mName;
    private final String mTitle;
    private final boolean mDialog;
    private final boolean mModal;
    private final DebugUIModel mModel;
    private Component mComponent;  // null without a display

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

    public Dimension getSize() {
        if (mComponent != null) return mComponent.getPreferredSize();
        return mDialog ? new Dimension(360, 160) : new Dimension(420, 260);
    }

    // The hosting window is gone: the component is no longer shown.
    public void releaseComponent() {
        mComponent = null;
        mModel.frameVisible(mName, false);
    }

    public void activate() { mModel.frameVisible(mName, true); }
    public void deactivate() {}
}
