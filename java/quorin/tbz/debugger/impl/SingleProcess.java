package quorin.tbz.debugger.impl;

// Front end and program in one VM: the front end puts the server it talks
// to here before the program's session takes it (single-process mode).
public final class SingleProcess {
    private SingleProcess() {}

    public static volatile DbgServer backend;
}
