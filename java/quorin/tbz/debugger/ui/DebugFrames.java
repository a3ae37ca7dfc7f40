package quorin.tbz.debugger.ui;

import java.awt.BorderLayout;
import java.awt.Component;
import java.util.HashMap;
import java.util.Map;
import javax.swing.DefaultListModel;
import javax.swing.JButton;
import javax.swing.JFrame;
import javax.swing.JLabel;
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
            // Panes side by side in rows of three, dialogs over them: none
            // hides another when several open at once.
            int i = DebugUIModel.PANES.indexOf(n);
            if (i >= 0) {
                f.setSize(380, 260);
                f.setLocation(40 + (i % 3) * 390, 40 + (i / 3) * 290);
            } else {
                f.setSize(Math.max(f.getWidth(), 400), Math.max(f.getHeight(), 110));
                f.setLocationRelativeTo(null);
            }
            return f;
        });
    }

    // The content of a frame, for hosting in another window too.
    Component content(String name) {
        JPanel p = new JPanel(new BorderLayout());
        if (DebugUIModel.DIALOGS.contains(name)) {
            JTextField field = new JTextField(24);
            JButton ok = new JButton("OK");
            String hint = switch (name) {
                case "Break" -> "Unit and line (WORK 12):";
                case "Break On Exception" -> "Exception number:";
                default -> "Trigger (not available for an attached program):";
            };
            Runnable accept = () -> {
                String text = field.getText().trim();
                switch (name) {
                    case "Break" -> mModel.act("Break", a -> {
                        String[] w = text.split("\\s+");
                        if (w.length != 2) throw new IllegalArgumentException("give the unit and the line: WORK 12");
                        a.breakAt(w[0], Integer.parseInt(w[1]));
                    });
                    case "Break On Exception" -> mModel.act("Break On Exception",
                            a -> a.breakOnException(Integer.parseInt(text)));
                    default -> mModel.message("Debug Trigger: triggers are not debugged in an attached program");
                }
                mModel.closeDialog(name);
            };
            ok.addActionListener(e -> accept.run());
            field.addActionListener(e -> accept.run());
            p.add(new JLabel(hint), BorderLayout.NORTH);
            p.add(field, BorderLayout.CENTER);
            p.add(ok, BorderLayout.EAST);
            return p;
        }
        // A pane opened at a stop shows that stop at once, not from the next one.
        DefaultListModel<String> lines = mLists.computeIfAbsent(name, n -> {
            DefaultListModel<String> m = new DefaultListModel<>();
            for (String line : mModel.paneLines(n)) m.addElement(line);
            return m;
        });
        p.add(new JScrollPane(new JList<>(lines)), BorderLayout.CENTER);
        // The Watch pane takes expressions to watch, the Variables pane
        // assignments in the stopped frame (NAME := VALUE).
        if (name.equals("Watch") || name.equals("Variables")) {
            JTextField field = new JTextField();
            field.setToolTipText(name.equals("Watch") ? "An expression to watch (Enter adds it)"
                                                      : "NAME := VALUE (Enter assigns it)");
            field.addActionListener(e -> {
                String text = field.getText();
                field.setText("");
                if (name.equals("Watch")) mModel.addWatch(text);
                else mModel.act("Assign", a -> a.assign(text));
            });
            p.add(field, BorderLayout.SOUTH);
        }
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
