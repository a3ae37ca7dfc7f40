package quorin.tbz.debugger.ui;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import quorin.tbz.debugger.api.DbgLocation;
import quorin.tbz.debugger.api.DbgSource;
import quorin.tbz.debugger.client.DbgClient;
import quorin.tbz.debugger.impl.Wire;

// A program attached through its debug server: the model follows the
// server's events (stopped, ready, ended) and the commands become requests.
// The server's replies are read defensively: a malformed stack leaves the
// stop without a location rather than failing.
final class RemoteProgram {
    static final int STEP_INTO = 1, STEP_OVER = 2, STEP_OUT = 3;
    private static final int BREAK_SET = 1, BREAK_DELETE = 2;

    private final DbgClient mClient;
    private final DebugUIModel mModel;
    private final Runnable mGone;

    private RemoteProgram(DbgClient client, DebugUIModel model, Runnable gone) {
        mClient = client;
        mModel = model;
        mGone = gone;
    }

    static RemoteProgram attach(AttachListener.Target t, DebugUIModel model, Runnable gone) throws IOException {
        RemoteProgram p = new RemoteProgram(new DbgClient(t.host(), t.port(), t.token(), 60), model, gone);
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
                    List<String> lines = new ArrayList<>();
                    List<String> stored = new ArrayList<>();
                    for (DbgLocation l : stack) {
                        lines.add(l.toString());
                        if (l.getSource().isStored())
                            stored.add(l.getSource().getSchemaName() + "." + l.getSource().getName());
                    }
                    mModel.suspendedAt(stack.isEmpty() ? null : stack.get(0), lines, stored);
                } else if (e == Wire.QUITTING || e == -1) {
                    break;
                }
            }
        } catch (Exception e) {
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
            ByteBuffer in = ByteBuffer.wrap(r.bytes);
            for (int n = in.getShort() & 0xFFFF, i = 0; i < n; i++) {
                String unit = str(in), secondary = str(in), file = str(in), owner = str(in);
                int kind = in.getInt();
                String library = str(in);
                int type = in.getInt(), line = in.getInt();
                in.getInt();  // the exception number
                DbgSource s = owner.isEmpty() ? DbgSource.client(kind, unit, library, type, file)
                                              : DbgSource.stored(kind, unit, owner);
                out.add(new DbgLocation(s, line));
            }
        } catch (RuntimeException | IOException | InterruptedException e) {
            // a reply of another shape: the stop is shown without a place
        }
        return out;
    }

    private static String str(ByteBuffer in) {
        byte[] b = new byte[in.getShort() & 0xFFFF];
        in.get(b);
        return new String(b, StandardCharsets.UTF_8);
    }

    void go() throws Exception {
        mModel.resumed();
        mClient.go();
    }

    void pause() throws Exception { mClient.pause(); }

    void stop() throws Exception {
        mModel.stopOnly();
        mClient.abort();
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

    void breakpoint(DbgLocation at, boolean set) throws IOException, InterruptedException {
        DbgSource s = at.getSource();
        mClient.breakLine(set ? BREAK_SET : BREAK_DELETE, s.getName(), s.getModuleType(), s.getStorageLocation(),
                s.getSchemaName(), s.getModuleName(), s.getType(), at.getLine());
    }
}
