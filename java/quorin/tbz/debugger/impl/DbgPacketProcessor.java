package quorin.tbz.debugger.impl;

// Runs the front end's requests before a run starts or resumes: returns
// when the front end says go.
public class DbgPacketProcessor {
    private final DbgServer mServer;

    DbgPacketProcessor(DbgServer server) {
        mServer = server;
    }

    public void processPackets() {
        mServer.serve(Wire.READY);
    }
}
