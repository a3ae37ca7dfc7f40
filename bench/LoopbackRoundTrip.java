// The peer of bench_rdbg's stop bar: the bytes of one debugger stop and go
// exchanged over a loopback socket between two Java threads, n times. The
// "program" side writes the stop event (9 bytes), reads the go request (9
// bytes) and writes its reply (10 bytes); the "front end" side reads the
// event, writes the request and reads the reply. Both sockets send at once
// (TCP_NODELAY), like the debugger's link.
//   java -cp DIR LoopbackRoundTrip N
// Prints the best of five timed runs, in seconds, after warm-up runs that let
// the VM compile the loops.
import java.io.DataInputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;

public final class LoopbackRoundTrip {
    // Length prefix, then the body: op, id (and a result byte for the reply).
    private static final byte[] EVENT = {0, 0, 0, 5, (byte) 0x91, 0, 0, 0, 0};
    private static final byte[] GO = {0, 0, 0, 5, 0x02, 0, 0, 0, 7};
    private static final byte[] REPLY = {0, 0, 0, 6, (byte) 0x81, 0, 0, 0, 7, 0};

    private LoopbackRoundTrip() {}

    private static void exchange(OutputStream out, byte[] send, DataInputStream in, byte[] expect) throws IOException {
        if (send != null) {
            out.write(send);
            out.flush();
        }
        if (expect != null) {
            byte[] got = new byte[expect.length];
            in.readFully(got);
            if (got[4] != expect[4]) throw new IOException("unexpected packet");
        }
    }

    public static void main(String[] args) throws Exception {
        final int n = Integer.parseInt(args[0]);
        final int runs = 10 + 5;  // warm-up runs, then the timed ones
        try (ServerSocket listener = new ServerSocket(0, 1, InetAddress.getLoopbackAddress())) {
            Thread program = new Thread(() -> {
                try (Socket s = listener.accept()) {
                    s.setTcpNoDelay(true);
                    OutputStream out = s.getOutputStream();
                    DataInputStream in = new DataInputStream(s.getInputStream());
                    for (int i = 0; i < runs * n; ++i) {
                        exchange(out, EVENT, in, GO);
                        exchange(out, REPLY, in, null);
                    }
                } catch (IOException e) {
                    throw new RuntimeException(e);
                }
            });
            program.start();
            double best = 1e9;
            try (Socket s = new Socket(InetAddress.getLoopbackAddress(), listener.getLocalPort())) {
                s.setTcpNoDelay(true);
                OutputStream out = s.getOutputStream();
                DataInputStream in = new DataInputStream(s.getInputStream());
                for (int run = 0; run < runs; ++run) {
                    long t0 = System.nanoTime();
                    for (int i = 0; i < n; ++i) {
                        exchange(null, null, in, EVENT);
                        exchange(out, GO, in, REPLY);
                    }
                    double t = (System.nanoTime() - t0) * 1e-9;
                    if (run >= 10) best = Math.min(best, t);
                }
            }
            program.join();
            System.out.printf("%.9f%n", best);
        }
    }
}
