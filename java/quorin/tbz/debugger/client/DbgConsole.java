package quorin.tbz.debugger.client;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.LinkedBlockingQueue;
import quorin.tbz.debugger.impl.Wire;

// The command-line debugger front end: reads commands from standard input
// and the program's events from the link, and prints what it sees. The
// program waits at each stop (and before each run) until "go" or a step.
// While it runs only "pause", "abort" and "quit" are taken.
public final class DbgConsole {
    private final DbgClient mClient;
    private final PrintStream mOut;
    // Lines from standard input (String, null at its end) and events
    // (Integer) in the order they came.
    private final LinkedBlockingQueue<Object> mInbox = new LinkedBlockingQueue<>();
    private static final Object END_OF_INPUT = new Object();
    private boolean mWaiting;      // stopped or ready: requests are served
    private boolean mStopped;      // stopped in a frame (not only ready)
    private boolean mInputEnded;   // no more commands: the program runs on
    private final LinkedHashSet<String> mWatches = new LinkedHashSet<>();
    private final List<String> mBreakpoints = new ArrayList<>();
    // Breakpoint commands typed while the program ran (between its runs):
    // sent when it next waits.
    private final List<String> mDeferred = new ArrayList<>();
    private List<Replies.Value> mShown = new ArrayList<>();  // last values listed, for "more"
    // Collections of the last package listed, under PKG.NAME, for "more".
    private final java.util.Map<String, Replies.Value> mPackageShown = new java.util.HashMap<>();
    // Host objects listed, by name, for "objects NAME" and "setobj".
    private final java.util.Map<String, Long> mObjects = new java.util.HashMap<>();

    public DbgConsole(DbgClient client, PrintStream out) {
        mClient = client;
        mOut = out;
    }

    static final String HELP = String.join("\n",
            "Commands (the program waits at a stop until go or a step):",
            "  break [KIND] UNIT LINE    set a breakpoint; KIND procedure (default), function,",
            "                            body (package body), package, type, block",
            "  break exception NUMBER    stop when that exception is raised",
            "  delete [KIND] UNIT LINE   delete a breakpoint (delete exception NUMBER)",
            "  breakpoints               the breakpoints set from here (also while the program runs)",
            "  go                        let the program go on",
            "  into | over | out         step into, over or out of the current call, and go",
            "  pause                     stop the running program at its next statement",
            "  abort                     end the program's run",
            "  stack                     the call stack, innermost first (#0)",
            "  vars [FRAME]              parameters and local variables of a frame (default #0)",
            "  more NAME FIRST COUNT     COUNT elements of a collection listed by vars or package (PKG.NAME), from the FIRST (1 up)",
            "  packages                  the instantiated packages",
            "  package NAME              the variables of a package",
            "  watch EXPRESSION          add a watch (shown at every stop); :NAME for a host variable",
            "  unwatch EXPRESSION        remove a watch",
            "  watches                   the watches' values now",
            "  set [#FRAME] NAME := VALUE  assign a variable of a frame (default #0)",
            "  setpkg PACKAGE NAME := VALUE  assign a package variable",
            "  setwatch EXPRESSION := VALUE  assign through a watch expression",
            "  objects [NAME]            the program's host objects (its host variables, its connection),",
            "                            or the children of one listed",
            "  setobj NAME := VALUE      assign a listed host object (a host variable :NAME)",
            "  help                      this list",
            "  quit                      detach: the program runs on without the debugger",
            "                            (another front end may attach with the new token it prints)");

    // Runs until the program quits or the user detaches; 0, or 1 when the
    // link failed or the program went without quitting.
    public int run(BufferedReader in) throws InterruptedException {
        Thread input = new Thread(() -> {
            try {
                for (String line; (line = in.readLine()) != null;) mInbox.add(line);
            } catch (IOException e) {
                // the end of input, as far as the front end is concerned
            }
            mInbox.add(END_OF_INPUT);
        }, "debugger-input");
        input.setDaemon(true);
        input.start();
        Thread events = new Thread(() -> {
            for (;;) {
                int e;
                try {
                    e = mClient.event();
                } catch (IOException timedOut) {
                    continue;  // nothing yet: the program runs on
                } catch (InterruptedException stop) {
                    return;
                }
                mInbox.add(e);
                if (e == Wire.QUITTING || e == -1) return;
            }
        }, "debugger-events");
        events.setDaemon(true);
        events.start();
        for (;;) {
            Object next = mInbox.take();
            try {
                if (next instanceof Integer e) {
                    if (e == -1) {
                        // The link ended without the program saying it
                        // quits: it was killed or crashed.
                        mOut.println("The link to the program was lost: the program has gone.");
                        return 1;
                    }
                    if (!event(e)) return 0;
                } else if (next == END_OF_INPUT) {
                    mInputEnded = true;
                    if (mWaiting) go("the end of the commands: the program runs on");
                } else if (!command(((String) next).trim())) {
                    return 0;
                }
            } catch (RequestFailed e) {
                mOut.println("refused: " + e.getMessage());
            } catch (IOException e) {
                // A request the link could not carry: the program is gone
                // (killed while a request was on its way) or the link broke.
                mOut.println("The link to the program was lost: " + e.getMessage() + ".");
                return 1;
            }
            mOut.flush();
        }
    }

    // False when the session ended.
    private boolean event(int e) throws IOException, InterruptedException {
        switch (e) {
            case Wire.SUSPENDED -> {
                mWaiting = mStopped = true;
                mPackageShown.clear();
                mObjects.clear();  // the program lists its objects afresh at each wait
                List<Replies.Location> stack = Replies.stack(ok(mClient.stack(), "stack"));
                if (stack.isEmpty()) {
                    mOut.println("stopped");
                } else {
                    Replies.Location top = stack.get(0);
                    String unit = top.owner != null && !top.owner.isEmpty() ? top.owner + "." + top.unit : top.unit;
                    mOut.println("stopped " + unit + " " + top.line
                            + (top.exception != 0 ? " (exception " + top.exception + ")" : "")
                            + (top.secondary != null && !top.secondary.isEmpty() ? " in " + top.secondary : ""));
                }
                for (String w : mWatches) showWatch(w);
                sendDeferred();
                if (mInputEnded) go(null);
            }
            case Wire.READY -> {
                mWaiting = true;
                mStopped = false;
                mObjects.clear();
                mOut.println("ready: the program waits before its run (break, then go)");
                sendDeferred();
                if (mInputEnded) go(null);
            }
            case Wire.ALTERED -> {
                DbgClient.Reply r = mClient.alteredBreakpoint();
                if (!r.thrown()) {
                    Replies.Altered a = Replies.altered(r.bytes);
                    // The list shows where breakpoints stand: a moved one
                    // under its new line, one not placed not at all.
                    String placed = a.location.describe();
                    String unit = placed.substring(0, placed.lastIndexOf(" line "));
                    if (a.requested == 0) {
                        mOut.println("breakpoint " + placed + " could not be placed");
                        mBreakpoints.remove(placed);
                    } else {
                        mOut.println("breakpoint moved to " + placed + " (line " + a.requested + " has no code)");
                        int i = mBreakpoints.indexOf(unit + " line " + a.requested);
                        if (i >= 0) mBreakpoints.set(i, placed);
                    }
                }
            }
            case Wire.QUITTING -> {
                mOut.println("quitting");
                return false;
            }
            default -> mOut.println("an unknown event " + e + " from the program: ignored");
        }
        return true;
    }

    private static byte[] ok(DbgClient.Reply r, String what) throws IOException {
        if (r.thrown()) throw new RequestFailed(r.message);
        return r.bytes;
    }

    // A request the program refused: its message is shown, the session goes on.
    private static final class RequestFailed extends IOException {
        RequestFailed(String why) {
            super(why);
        }
    }

    private void go(String note) throws IOException, InterruptedException {
        if (note != null) mOut.println(note);
        mWaiting = mStopped = false;
        mClient.go();
    }

    // False when the user detaches.
    private boolean command(String line) throws IOException, InterruptedException {
        if (line.isEmpty()) return true;
        String[] w = line.split("\\s+");
        String verb = w[0].toLowerCase(Locale.ROOT);
        if (verb.equals("quit") || verb.equals("detach")) {
            try {
                mClient.detach();
            } catch (IOException gone) {
                // the program has gone already: nothing to leave
            }
            mOut.println("detached: the program runs on and another front end may attach");
            return false;
        }
        if (verb.equals("help")) {
            mOut.println(HELP);
            return true;
        }
        if (verb.equals("pause") || verb.equals("abort")) {
            DbgClient.Reply r = verb.equals("pause") ? mClient.pause() : mClient.abort();
            if (r.thrown()) mOut.println(verb + " failed: " + r.message);
            else if (verb.equals("abort")) {
                mOut.println("abort: the run ends");
                if (mWaiting) go(null);
            } else {
                mOut.println(mWaiting ? "pause: the program stops at its next statement after go" : "pause asked");
            }
            return true;
        }
        if (!mWaiting) return whileRunning(verb, line);
        try {
            switch (verb) {
                case "go", "continue", "c" -> go(null);
                case "into", "over", "out" -> step(verb);
                case "step" -> step(w.length > 1 ? w[1].toLowerCase(Locale.ROOT) : "into");
                case "break", "delete" -> breakpoint(verb.equals("break"), w);
                case "breakpoints" -> listBreakpoints();
                case "stack", "where" -> {
                    needStop();
                    List<Replies.Location> s = Replies.stack(ok(mClient.stack(), "stack"));
                    for (int i = 0; i < s.size(); ++i) mOut.println("#" + i + " " + s.get(i).describe());
                }
                case "vars", "locals" -> vars(w.length > 1 ? frame(w[1]) : 0);
                case "more" -> more(w);
                case "packages" -> {
                    needStop();
                    List<Replies.PackageInfo> list = Replies.packages(ok(mClient.packages(0), "packages"));
                    if (list.isEmpty()) mOut.println("no instantiated packages");
                    for (Replies.PackageInfo p : list)
                        mOut.println("  " + p.name + (p.specOnly ? " (specification only)" : ""));
                }
                case "package" -> packageValues(w);
                case "objects" -> objects(w);
                case "setobj" -> {
                    String text = rest(line, 1);
                    int at = text.indexOf(":=");
                    if (at < 0) throw new RequestFailed("usage: setobj NAME := VALUE");
                    long handle = objectHandle(text.substring(0, at).trim());
                    ok(mClient.setFormValue(handle, text.substring(at + 2).trim()), "setobj");
                    mOut.println("assigned");
                }
                case "watch" -> {
                    String e = rest(line, 1);
                    if (e.isEmpty()) throw new RequestFailed("watch what?");
                    mWatches.add(e);
                    // At ready too: a host variable shows now, anything else says when.
                    showWatch(e);
                }
                case "unwatch" -> {
                    if (!mWatches.remove(rest(line, 1))) mOut.println("no such watch");
                }
                case "watches" -> {
                    // At ready there is no frame, but host and package
                    // variables can be read: each watch answers for itself.
                    if (mWatches.isEmpty()) mOut.println("no watches");
                    for (String e : mWatches) showWatch(e);
                }
                case "set" -> {
                    needStop();
                    int frame = 0;
                    int from = 1;
                    // "set #1 x := 8" and "set 1 x := 8" name frame #1.
                    if (w.length > 2 && w[1].matches("#?\\d+") && !w[2].startsWith(":=")) {
                        frame = frame(w[1]);
                        from = 2;
                    }
                    checkFrame(frame);
                    String a = assignment(rest(line, from));
                    ok(mClient.setFrameValue(frame, a), "set");
                    mOut.println("assigned");
                }
                case "setpkg" -> {
                    needStop();
                    if (w.length < 3) throw new RequestFailed("usage: setpkg PACKAGE NAME := VALUE");
                    long pkg = packageHandle(w[1]);
                    ok(mClient.setPackageValue(pkg, assignment(rest(line, 2))), "setpkg");
                    mOut.println("assigned");
                }
                case "setwatch" -> {
                    needStop();
                    String text = rest(line, 1);
                    int at = text.indexOf(":=");
                    if (at < 0) throw new RequestFailed("usage: setwatch EXPRESSION := VALUE");
                    ok(mClient.setWatch(0, text.substring(0, at).trim(), assignment(text)), "setwatch");
                    mOut.println("assigned");
                }
                default -> mOut.println("Unknown command \"" + w[0] + "\" (help lists the commands).");
            }
        } catch (RequestFailed e) {
            mOut.println("refused: " + e.getMessage());
        } catch (IllegalArgumentException e) {
            mOut.println("refused: " + e.getMessage());
        }
        return true;
    }

    private void needStop() throws RequestFailed {
        if (!mStopped) throw new RequestFailed("the program is not stopped in a frame yet");
    }

    // A frame the stack holds; the program would only say that an argument
    // is not valid.
    private void checkFrame(int frame) throws IOException, InterruptedException {
        if (frame == 0) return;
        int depth = frame < 0 ? 0 : Replies.stack(ok(mClient.stack(), "stack")).size();
        if (frame < 0 || frame >= depth)
            throw new RequestFailed("there is no frame #" + frame
                    + (depth > 0 ? " (the stack has #0 to #" + (depth - 1) + ")" : ""));
    }

    // While the program runs: pause, abort and quit reach it; the lists
    // the front end keeps are shown, and breakpoint commands wait for the
    // program's next wait.
    private boolean whileRunning(String verb, String line) {
        switch (verb) {
            case "breakpoints" -> listBreakpoints();
            case "watches" -> {
                if (mWatches.isEmpty()) mOut.println("no watches");
                for (String e : mWatches) mOut.println("watch " + e + " (its value shows at the next stop)");
            }
            case "watch" -> {
                String e = rest(line, 1);
                if (e.isEmpty()) mOut.println("refused: watch what?");
                else {
                    mWatches.add(e);
                    mOut.println("watch " + e + " added (its value shows at the next stop)");
                }
            }
            case "unwatch" -> {
                if (!mWatches.remove(rest(line, 1))) mOut.println("no such watch");
            }
            case "break", "delete" -> {
                // Checked now: a mistake is told while the user still sees it.
                try {
                    checkBreakpoint(line.trim().split("\\s+"));
                } catch (RequestFailed e) {
                    mOut.println("refused: " + e.getMessage());
                    return true;
                }
                mDeferred.add(line);
                mOut.println((verb.equals("break") ? "breakpoint" : "delete") + " taken: sent when the program next waits");
            }
            default -> mOut.println("The program is running: only pause, abort and quit are taken now"
                    + " (and breakpoints, watches, break and delete).");
        }
        return true;
    }

    private void sendDeferred() throws IOException, InterruptedException {
        List<String> lines = new ArrayList<>(mDeferred);
        mDeferred.clear();
        for (String line : lines) {
            try {
                breakpoint(line.split("\\s+")[0].equalsIgnoreCase("break"), line.trim().split("\\s+"));
            } catch (RequestFailed | IllegalArgumentException e) {
                mOut.println("refused: " + e.getMessage());
            }
        }
    }

    private void listBreakpoints() {
        if (mBreakpoints.isEmpty()) mOut.println("no breakpoints");
        for (String b : mBreakpoints) mOut.println("  " + b);
        for (String d : mDeferred) mOut.println("  (taken, not sent yet) " + d);
    }

    private static int frame(String word) throws RequestFailed {
        try {
            return Integer.parseInt(word.startsWith("#") ? word.substring(1) : word);
        } catch (NumberFormatException e) {
            throw new RequestFailed("not a frame number: " + word);
        }
    }

    // The line from its n-th word on.
    private static String rest(String line, int n) {
        String s = line.trim();
        for (int i = 0; i < n; ++i) {
            int sp = s.indexOf(' ');
            if (sp < 0) return "";
            s = s.substring(sp).trim();
        }
        return s;
    }

    // "N := 5" as the program takes it: "N := 5;".
    private static String assignment(String text) throws RequestFailed {
        if (!text.contains(":=")) throw new RequestFailed("an assignment is NAME := VALUE");
        String t = text.trim();
        return t.endsWith(";") ? t : t + ";";
    }

    private void step(String how) throws IOException, InterruptedException {
        needStop();
        int kind = switch (how) {
            case "into" -> DbgClient.STEP_INTO;
            case "over" -> DbgClient.STEP_OVER;
            case "out" -> DbgClient.STEP_OUT;
            default -> throw new RequestFailed("step into, over or out");
        };
        ok(mClient.step(kind), "step");
        go(null);
    }

    // The kinds a breakpoint without a KIND looks for, in this order.
    private static final int[] DEFAULT_TYPES = {0x80, 0x20, 0x8, 0x800};

    // The first of DEFAULT_TYPES that a unit of that name has; a procedure
    // when there is none yet.
    private int existingType(String name, String owner, int kind) throws IOException, InterruptedException {
        for (int type : DEFAULT_TYPES)
            if (exists(name, type, owner, kind)) return type;
        return 0x80;
    }

    private static int unitType(String word) {
        return switch (word.toLowerCase(Locale.ROOT)) {
            case "procedure" -> 0x80;
            case "function" -> 0x20;
            case "body" -> 0x8;
            case "package" -> 0x4;
            case "type" -> 0x800;
            case "block" -> 0x2;
            default -> -1;
        };
    }

    // An exception number: a whole number from 1 up.
    private static int exceptionNumber(String word) throws RequestFailed {
        int number;
        try {
            number = Integer.parseInt(word);
        } catch (NumberFormatException e) {
            throw new RequestFailed("not an exception number: " + word);
        }
        if (number < 1) throw new RequestFailed("not an exception number: " + word + " (exception numbers start at 1)");
        return number;
    }

    // The words of a break or delete command as the program will take them:
    // what is wrong with them, before anything is sent.
    private static void checkBreakpoint(String[] w) throws RequestFailed {
        if (w.length == 3 && w[1].equalsIgnoreCase("exception")) {
            exceptionNumber(w[2]);
            return;
        }
        int at = 1;
        if (w.length == 4) {
            if (unitType(w[1]) < 0) throw new RequestFailed("unknown unit kind " + w[1]);
            at = 2;
        } else if (w.length != 3) {
            throw new RequestFailed("usage: " + w[0] + " [KIND] UNIT LINE");
        }
        int line;
        try {
            line = Integer.parseInt(w[at + 1]);
        } catch (NumberFormatException e) {
            throw new RequestFailed("not a line number: " + w[at + 1]);
        }
        if (line < 1) throw new RequestFailed("line numbers start at 1");
    }

    private void breakpoint(boolean create, String[] w) throws IOException, InterruptedException {
        checkBreakpoint(w);
        if (w.length == 3 && w[1].equalsIgnoreCase("exception")) {
            int number = exceptionNumber(w[2]);
            String b = "exception " + number;
            if (!create && !mBreakpoints.contains(b)) throw new RequestFailed("no breakpoint at " + b);
            ok(mClient.breakException(create ? DbgClient.BREAK_EXCEPTION : DbgClient.DELETE_EXCEPTION, number),
                    w[0]);
            if (create) mBreakpoints.add(b);
            else mBreakpoints.remove(b);
            mOut.println((create ? "breakpoint set: " : "breakpoint deleted: ") + b);
            return;
        }
        // checkBreakpoint has taken the words: the kind, if given, is known and the line a number.
        final boolean kindGiven = w.length == 4;
        int type = kindGiven ? unitType(w[1]) : 0x80;
        final int at = kindGiven ? 2 : 1;
        String unit = w[at].toUpperCase(Locale.ROOT);
        int line = Integer.parseInt(w[at + 1]);
        String note = "";
        if (!create) {
            // Only what this front end set can be deleted: a bare name also
            // finds the stored unit its breakpoint went to.
            String listed = listed(unit, line);
            if (listed == null) throw new RequestFailed("no breakpoint at " + unit + " line " + line);
            unit = listed.substring(0, listed.lastIndexOf(" line "));
        } else if (unit.indexOf('.') < 0) {
            // A bare name: a unit of the program's session, else the stored
            // unit of that name of the connected user.
            String owner = storedOwner(unit, kindGiven ? new int[] {type} : DEFAULT_TYPES);
            if (owner != null) {
                note = " (" + unit + " is a stored unit of " + owner + ")";
                unit = owner + "." + unit;
            }
        }
        // A unit of the program's session (the stop's own place when the
        // program is stopped in that unit: a stored unit keeps its owner).
        String owner = null, file = null, library = null;
        int kind = Replies.NAMESPACE;
        String name = unit;
        int dot = unit.indexOf('.');
        if (dot > 0) {
            owner = unit.substring(0, dot);
            name = unit.substring(dot + 1);
            kind = Replies.STORED;
        }
        // Without a KIND the unit of that name that exists gives it (a
        // stored function named as OWNER.NAME, say).
        if (!kindGiven) type = existingType(name, owner, kind);
        String b = unit + " line " + line;
        if (create && mBreakpoints.contains(b)) throw new RequestFailed("there already is a breakpoint at " + b);
        ok(mClient.breakLine(create ? DbgClient.BREAK_CREATE : DbgClient.BREAK_DELETE, name, type, file, owner,
                library, kind, line), w[0]);
        // A stored unit not in the database yet takes the breakpoint when it
        // is created: the program places it before its next run.
        if (create && kind == Replies.STORED && !exists(name, type, owner, kind))
            note = " (pending: " + unit + " is not stored yet; it stops there once it is created)";
        if (create) mBreakpoints.add(b);
        else mBreakpoints.remove(b);
        mOut.println((create ? "breakpoint set: " : "breakpoint deleted: ") + b + note);
    }

    // The breakpoint of the list at UNIT line N (a bare UNIT also matches
    // OWNER.UNIT), or null.
    private String listed(String unit, int line) {
        String b = unit + " line " + line;
        if (mBreakpoints.contains(b)) return b;
        if (unit.indexOf('.') >= 0) return null;
        for (String l : mBreakpoints)
            if (l.endsWith("." + b)) return l;
        return null;
    }

    private boolean exists(String name, int type, String owner, int kind) throws IOException, InterruptedException {
        DbgClient.Reply r = mClient.source(name, type, null, owner, null, kind);
        return !r.thrown() && r.bytes != null;
    }

    // The owner of a stored unit NAME that the breakpoint of a bare name
    // goes to: none when the program's session holds a unit of that name
    // (or is not connected, or the database has no such unit).
    private String storedOwner(String name, int[] types) throws IOException, InterruptedException {
        for (int type : types)
            if (exists(name, type, null, Replies.NAMESPACE)) return null;
        String user = null;
        try {
            for (Replies.HostObject o : hostObjects(0)) {
                String text = o.value.text;
                if ("CONNECTION".equalsIgnoreCase(o.value.name) && text != null && text.startsWith("connected as "))
                    user = text.substring("connected as ".length()).trim().toUpperCase(Locale.ROOT);
            }
        } catch (RequestFailed noObjects) {
            return null;
        }
        if (user == null || user.isEmpty()) return null;
        for (int type : types)
            if (exists(name, type, user, Replies.STORED)) return user;
        return null;
    }

    private void vars(int frame) throws IOException, InterruptedException {
        needStop();
        checkFrame(frame);
        List<Replies.Value> all = new ArrayList<>(
                Replies.values(ok(mClient.frameValues(DbgClient.PARAMETERS, frame), "parameters")));
        all.addAll(Replies.values(ok(mClient.frameValues(DbgClient.LOCALS, frame), "locals")));
        mShown = all;
        if (all.isEmpty()) mOut.println("no variables");
        List<String> lines = new ArrayList<>();
        for (Replies.Value v : all) Replies.format(v, "  ", lines);
        for (String l : lines) mOut.println(l);
    }

    private void more(String[] w) throws IOException, InterruptedException {
        needStop();
        if (w.length != 4) throw new RequestFailed("usage: more NAME FIRST COUNT");
        Replies.Value found = null;
        for (Replies.Value v : mShown) if (v.name.equalsIgnoreCase(w[1])) found = v;
        if (found == null) found = mPackageShown.get(w[1].toUpperCase(Locale.ROOT));
        if (found == null || found.kind != Replies.COLLECTION)
            throw new RequestFailed("no collection " + w[1] + " listed by vars or package");
        int first, count;
        try {
            first = Integer.parseInt(w[2]);
            count = Integer.parseInt(w[3]);
        } catch (NumberFormatException e) {
            throw new RequestFailed("usage: more NAME FIRST COUNT (FIRST counts from 1)");
        }
        if (first < 1 || count < 1) throw new RequestFailed("FIRST and COUNT count from 1");
        List<Replies.Value> window = Replies.values(ok(mClient.tableValues(found.handle, first - 1, count), "more"));
        List<String> lines = new ArrayList<>();
        for (Replies.Value v : window) Replies.format(v, "  ", lines);
        for (String l : lines) mOut.println(l);
    }

    private long packageHandle(String name) throws IOException, InterruptedException {
        for (Replies.PackageInfo p : Replies.packages(ok(mClient.packages(0), "packages")))
            if (p.name.equalsIgnoreCase(name)) return p.handle;
        throw new RequestFailed("no instantiated package " + name);
    }

    private void packageValues(String[] w) throws IOException, InterruptedException {
        needStop();
        if (w.length != 2) throw new RequestFailed("usage: package NAME");
        List<Replies.Value> values = Replies.values(ok(mClient.packageValues(packageHandle(w[1])), "package"));
        mPackageShown.clear();
        for (Replies.Value v : values) mPackageShown.put(w[1].toUpperCase(Locale.ROOT) + "." + v.name.toUpperCase(Locale.ROOT), v);
        if (values.isEmpty()) mOut.println("no variables");
        List<String> lines = new ArrayList<>();
        for (Replies.Value v : values) Replies.format(v, "  ", lines);
        for (String l : lines) mOut.println(l);
    }

    // Request kinds of host-object lists: each asks for one kind of child.
    private static final int FIRST_OBJECT_REQUEST = 4, LAST_OBJECT_REQUEST = 11;

    // The children of a host object (0: the program's root), every kind the
    // program answers; refreshed values for the kinds that refresh.
    private List<Replies.HostObject> hostObjects(long parent) throws IOException, InterruptedException {
        List<Replies.HostObject> all = new ArrayList<>();
        String failure = null;
        boolean answered = false;
        for (int kind = FIRST_OBJECT_REQUEST; kind <= LAST_OBJECT_REQUEST; ++kind) {
            DbgClient.Reply r = mClient.formObjects(kind, parent);
            if (r.thrown()) {
                if (failure == null) failure = r.message;
                continue;
            }
            answered = true;
            all.addAll(Replies.hostObjects(r.bytes));
        }
        // An object that holds no kind of child answers every request with
        // "no such request" (QZBFO-1).
        if (!answered && parent != 0 && failure != null && failure.startsWith("QZBFO-1:")) return all;
        if (!answered) throw new RequestFailed(failure != null ? failure : "no host objects");
        return all;
    }

    private void objects(String[] w) throws IOException, InterruptedException {
        if (w.length > 2) throw new RequestFailed("usage: objects [NAME]");
        long parent = w.length == 2 ? objectHandle(w[1]) : 0;
        List<Replies.HostObject> list = hostObjects(parent);
        if (list.isEmpty()) mOut.println(parent == 0 ? "no host objects" : "no children");
        List<String> lines = new ArrayList<>();
        for (Replies.HostObject o : list) {
            mObjects.put(o.value.name.toUpperCase(Locale.ROOT), o.handle);
            Replies.format(o.value, "  ", lines);
        }
        for (String l : lines) mOut.println(l);
    }

    // A host object by the name it was listed under (:X names host variable
    // X); the root's children are listed first when it was not.
    private long objectHandle(String name) throws IOException, InterruptedException {
        String key = name.toUpperCase(Locale.ROOT);
        Long h = mObjects.get(key);
        if (h == null) {
            for (Replies.HostObject o : hostObjects(0)) mObjects.put(o.value.name.toUpperCase(Locale.ROOT), o.handle);
            h = mObjects.get(key);
        }
        if (h == null) throw new RequestFailed("no host object " + name);
        return h;
    }

    private void showWatch(String expression) throws IOException, InterruptedException {
        if (!mStopped) {
            // At ready there is no frame to read a watch in; a host
            // variable is one of the program's host objects.
            Replies.Value hv = null;
            if (expression.startsWith(":"))
                for (Replies.HostObject o : hostObjects(0))
                    if (o.value.name.equalsIgnoreCase(expression)) hv = o.value;
            if (hv == null) {
                mOut.println("watch " + expression + ": shown at the next stop");
                return;
            }
            List<String> lines = new ArrayList<>();
            Replies.format(hv, "", lines);
            for (String l : lines) mOut.println("watch " + l);
            return;
        }
        DbgClient.Reply r = mClient.watch(0, expression);
        if (r.thrown()) {
            mOut.println("watch " + expression + ": " + r.message);
            return;
        }
        Replies.Value v = Replies.value(r.bytes);
        List<String> lines = new ArrayList<>();
        Replies.format(v, "", lines);
        for (String l : lines) mOut.println("watch " + l);
    }

    // java ... DbgClient HOST:PORT TOKEN (or HOST PORT TOKEN).
    public static int main(String[] args) throws Exception {
        String host;
        int port;
        String token;
        try {
            if (args.length == 2 && args[0].lastIndexOf(':') > 0) {
                host = args[0].substring(0, args[0].lastIndexOf(':'));
                port = Integer.parseInt(args[0].substring(args[0].lastIndexOf(':') + 1));
                token = args[1];
            } else if (args.length == 3) {
                host = args[0];
                port = Integer.parseInt(args[1]);
                token = args[2];
            } else {
                throw new NumberFormatException();
            }
        } catch (NumberFormatException e) {
            System.err.println("usage: java -cp halvec-jvm.jar quorin.tbz.debugger.client.DbgClient HOST:PORT TOKEN");
            System.err.println("  (the address and token that halvec --debug-server prints)");
            return 64;
        }
        PrintStream out = new PrintStream(System.out, true, StandardCharsets.UTF_8);
        try (DbgClient c = new DbgClient(host, port, token, 600)) {
            out.println("attached to " + host + ":" + port + " (help lists the commands)");
            return new DbgConsole(c, out).run(new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8)));
        } catch (DbgClient.RefusedException e) {
            System.err.println("The program refused the connection: " + e.getMessage() + ".");
            return 2;
        } catch (IOException e) {
            System.err.println("Cannot reach the program at " + host + ":" + port + ": " + e.getMessage());
            return 2;
        }
    }
}
