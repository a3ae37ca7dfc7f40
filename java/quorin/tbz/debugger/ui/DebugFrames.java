package quorin.tbz.debugger.ui;

import java.awt.BorderLayout;
import java.awt.Component;
import java.util.HashMap;
import java.util.Map;
import javax.swing.DefaultListModel;
import javax.swing.JButton;
import javax.swing.JFrame;
import javax.swing.JList;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.JTextField;
import javax.swing.SwingUtilities;

// The Swing frames of the debugger UI: one per pane (a list of the lines
// the model gives it) and per dialog (a field and OK). Made only with a
// display; all state stays in the model.
final class DebugFrames {
    private final DebugUIModel mModel;
    private final Map<String, JFrame> mFrames = new HashMap<>();
    private final Map<String, DefaultListModel<String>> mLists = new HashMap<>();

    DebugFrames(DebugUIModel model) {
        mModel = model;
        model.addView(() -> SwingUtilities.invokeLater(this::refresh));
    }

    private JFrame frame(String name) {
        return mFrames.computeIfAbsent(name, n -> {
            JFrame f = new JFrame(n);
            f.setName(n);
            f.setDefaultCloseOperation(JFrame.DO_NOTHING_ON_CLOSE);
            f.addWindowListener(new java.awt.event.WindowAdapter() {
                @Override
                public void windowClosing(java.awt.event.WindowEvent e) {
                    if (DebugUIModel.DIALOGS.contains(n)) mModel.closeDialog(n);
                    else mModel.togglePane(n);
                }
            });
            f.setContentPane((JPanel) content(n));
            f.pack();
            return f;
        });
    }

    // The content of a frame, for hosting in another window too.
    Component content(String name) {
        JPanel p = new JPanel(new BorderLayout());
        if (DebugUIModel.DIALOGS.contains(name)) {
            JTextField field = new JTextField(24);
            JButton ok = new JButton("OK");
            ok.addActionListener(e -> {
                mModel.console(name + ": " + field.getText());
                mModel.closeDialog(name);
            });
            p.add(field, BorderLayout.CENTER);
            p.add(ok, BorderLayout.EAST);
            return p;
        }
        DefaultListModel<String> lines = mLists.computeIfAbsent(name, n -> new DefaultListModel<>());
        p.add(new JScrollPane(new JList<>(lines)), BorderLayout.CENTER);
        return p;
    }

    void show(String name, boolean visible) {
        SwingUtilities.invokeLater(() -> frame(name).setVisible(visible));
    }

    private void refresh() {
        for (Map.Entry<String, DefaultListModel<String>> e : mLists.entrySet()) {
            DefaultListModel<String> m = e.getValue();
            m.clear();
            for (String line : mModel.paneLines(e.getKey())) m.addElement(line);
        }
    }
}
