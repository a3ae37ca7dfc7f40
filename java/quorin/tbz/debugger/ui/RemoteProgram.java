package quorin.tbz.debugger.ui;

import java.io.IOException;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import quorin.tbz.debugger.api.DbgLocation;
import quorin.tbz.debugger.api.DbgSource;
import quorin.tbz.debugger.client.DbgClient;
import quorin.tbz.debugger.client.Replies;
import quorin.tbz.debugger.impl.Wire;

// A program attached through its debug server: the model follows the
// server's events (stopped, ready, ended) and the commands become requests.
// The server's replies are read defensively: a malformed stack leaves the
// stop without a location rather than failing.
final class RemoteProgram implements DebugUIModel.Actions {
    static final int STEP_INTO = DbgClient.STEP_INTO, STEP_OVER = DbgClient.STEP_OVER, STEP_OUT = DbgClient.STEP_OUT;
    private static final int BREAK_SET = DbgClient.BREAK_CREATE, BREAK_DELETE = DbgClient.BREAK_DELETE;
    // How long an attach waits for the program's welcome.
    static final int HELLO_SECONDS = 5;
    private volatile List<DbgLocation> mStack = List.of();  // of the current stop

    private final DbgClient mClient;
    private final DebugUIModel mModel;
    private final Runnable mGone;

    private RemoteProgram(DbgClient client, DebugUIModel model, Runnable gone) {
        mClient = client;
        mModel = model;
        mGone = gone;
    }

    static RemoteProgram attach(AttachListener.Target t, DebugUIModel model, Runnable gone) throws IOException {
        DbgClient client;
        try {
            client = new DbgClient(t.host(), t.port(), t.token(), 60, HELLO_SECONDS);
        } catch (DbgClient.NoAnswerException e) {
            throw new IOException("nothing answered at " + t.host() + ":" + t.port() + " within "
                    + HELLO_SECONDS + " seconds (no debug server listens there)");
        } catch (DbgClient.RefusedException e) {
            throw new IOException("the program at " + t.host() + ":" + t.port()
                    + " refused the token (a wrong token, or another front end is attached)");
        } catch (IOException e) {
            throw new IOException("no program answers at " + t.host() + ":" + t.port() + " (" + e.getMessage() + ")");
        }
        RemoteProgram p = new RemoteProgram(client, model, gone);
        model.setActions(p);
        Thread events = new Thread(p::eventLoop, "debugger-ui-program");
        events.setDaemon(true);
        events.start();
        return p;
    }

    private void eventLoop() {
        try {
            for (;;) {
                int e;
                try {
                    e = mClient.event();
                } catch (IOException timeout) {
                    continue;  // a long run: keep waiting
                }
                if (e == Wire.READY) {
                    for (DbgBreakpoint b : mModel.breakpoints(null)) breakpoint(b.getLocation(), true);
                    mModel.running();
                    mClient.go();
                } else if (e == Wire.SUSPENDED) {
                    List<DbgLocation> stack = stack();
                    mStack = stack;
                    try {
                        refresh();
                    } catch (RuntimeException bad) {
                        mModel.message("The debugger could not read the stop's values: " + bad.getMessage());
                    }
                    List<String> lines = new ArrayList<>();
                    List<String> stored = new ArrayList<>();
                    for (DbgLocation l : stack) {
                        lines.add(l.toString());
                        if (l.getSource().isStored())
                            stored.add(l.getSource().getSchemaName() + "." + l.getSource().getName());
                    }
                    mModel.suspendedAt(stack.isEmpty() ? null : stack.get(0), lines, stored);
                } else if (e == Wire.QUITTING) {
                    break;
                } else if (e == -1) {
                    mModel.lost();  // no word of quitting: killed or crashed
                    break;
                }
            }
        } catch (Exception e) {
            mModel.lost();
            mModel.message("The debugger lost the program: " + e);
        }
        try {
            mClient.close();
        } catch (IOException ignored) {
            // closing anyway
        }
        mGone.run();
        mModel.exited();
    }

    private List<DbgLocation> stack() {
        List<DbgLocation> out = new ArrayList<>();
        try {
            DbgClient.Reply r = mClient.stack();
            if (r.thrown() || r.bytes == null) return out;
            for (Replies.Location l : Replies.stack(r.bytes)) {
                DbgSource s = l.owner.isEmpty()
                        ? DbgSource.client((int) l.kind, l.unit, l.library, (int) l.unitType, l.file)
                        : DbgSource.stored((int) l.kind, l.unit, l.owner);
                out.add(new DbgLocation(s, (int) l.line));
            }
        } catch (RuntimeException | IOException | InterruptedException e) {
            // a reply of another shape: the stop is shown without a place
        }
        return out;
    }

    // The values the panes show at this stop: the top frame's parameters
    // and locals, every watch, the instantiated packages with their
    // variables. A value the program refuses shows its reason.
    public void refresh() throws IOException, InterruptedException {
        List<String> vars = new ArrayList<>();
        for (int kind : new int[] {DbgClient.PARAMETERS, DbgClient.LOCALS}) {
            DbgClient.Reply r = mClient.frameValues(kind, 0);
            if (r.thrown()) vars.add("(" + r.message + ")");
            else for (Replies.Value v : Replies.values(r.bytes)) Replies.format(v, "", vars);
        }
        Map<String, String> watches = new HashMap<>();
        for (String e : mModel.watchExpressions()) {
            DbgClient.Reply r = mClient.watch(0, e);
            if (r.thrown()) {
                watches.put(e, "(" + r.message + ")");
                continue;
            }
            Replies.Value v = Replies.value(r.bytes);
            watches.put(e, !v.hasChildren() ? v.text
                    : v.kind == Replies.RECORD ? "(record)" : "(collection of " + v.total + ")");
        }
        List<String> packages = new ArrayList<>();
        DbgClient.Reply pr = mClient.packages(0);
        if (!pr.thrown()) {
            for (Replies.PackageInfo p : Replies.packages(pr.bytes)) {
                packages.add(p.name + (p.specOnly ? " (specification only)" : ""));
                DbgClient.Reply vr = mClient.packageValues(p.handle);
                if (vr.thrown()) packages.add("  (" + vr.message + ")");
                else for (Replies.Value v : Replies.values(vr.bytes)) Replies.format(v, "  ", packages);
            }
        }
        mModel.stopValues(vars, watches, packages);
    }

    // The whole source of a unit the program holds; null when it has none.
    String source(DbgSource s) throws IOException, InterruptedException {
        DbgClient.Reply r = mClient.source(s.getName(), s.getModuleType(), s.getStorageLocation(),
                s.getSchemaName(), s.getModuleName(), s.getType());
        if (r.thrown() || r.bytes == null) return null;
        return new String(r.bytes, java.nio.charset.StandardCharsets.UTF_8);
    }

    public void assign(String assignment) throws Exception {
        String a = assignment.trim();
        if (!a.contains(":=")) throw new IllegalArgumentException("an assignment is NAME := VALUE");
        DbgClient.Reply r = mClient.setFrameValue(0, a.endsWith(";") ? a : a + ";");
        if (r.thrown()) throw new IllegalStateException(r.message);
        refresh();
    }

    // A breakpoint by unit name: where the stop's stack has that unit, its
    // place; else a procedure of the program's session.
    public void breakAt(String unit, int line) throws Exception {
        String name = unit.trim().toUpperCase(java.util.Locale.ROOT);
        DbgSource source = null;
        for (DbgLocation l : mStack)
            if (l.getSource().getName().equals(name)) source = l.getSource();
        if (source == null) source = DbgSource.client(Replies.NAMESPACE, name, "", 0x80, "");
        DbgLocation at = new DbgLocation(source, line);
        if (mModel.breakpoints(source).stream().anyMatch(b -> b.getLocation().equals(at))) return;
        DbgClient.Reply r = breakpoint(at, true);
        if (r.thrown()) throw new IllegalStateException(r.message);
        mModel.toggleBreak(at);
    }

    public void breakOnException(int number) throws Exception {
        DbgClient.Reply r = mClient.breakException(DbgClient.BREAK_EXCEPTION, number);
        if (r.thrown()) throw new IllegalStateException(r.message);
        mModel.console("Break on exception " + number);
    }

    void go() throws Exception {
        mModel.resumed();
        mClient.go();
    }

    void pause() throws Exception { mClient.pause(); }

    // Ends the program's run: a program waiting at a stop takes the abort
    // with its go, a running one at its next statement.
    void stop() throws Exception {
        boolean waiting = mModel.getState() == DebugUIModel.State.SUSPENDED;
        mModel.stopOnly();
        DbgClient.Reply r = mClient.abort();
        if (r.thrown()) throw new IllegalStateException(r.message);
        if (waiting) mClient.go();
    }

    void step(int kind) throws Exception {
        mClient.step(kind);
        go();
    }

    void runTo(DbgLocation at) throws Exception {
        DbgSource s = at.getSource();
        mClient.stepTo(s.getName(), s.getModuleType(), s.getStorageLocation(), s.getSchemaName(),
                s.getModuleName(), s.getType(), at.getLine());
        go();
    }

    DbgClient.Reply breakpoint(DbgLocation at, boolean set) throws IOException, InterruptedException {
        DbgSource s = at.getSource();
        return mClient.breakLine(set ? BREAK_SET : BREAK_DELETE, s.getName(), s.getModuleType(), s.getStorageLocation(),
                s.getSchemaName(), s.getModuleName(), s.getType(), at.getLine());
    }
}
