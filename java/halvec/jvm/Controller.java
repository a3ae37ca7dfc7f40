package halvec.jvm;

import java.io.IOException;
import java.net.StandardProtocolFamily;
import java.net.UnixDomainSocketAddress;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.channels.ServerSocketChannel;
import java.nio.channels.SocketChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.atomic.AtomicInteger;

// The Java VM controller: serves the bridge's frames on a stream
// Unix-domain socket DIR/NAME. Every frame is u32 L (little-endian), then L
// bytes: u32 request type or reply status, u8 header, payload.
//
//   java -Xrs -cp halvec-jvm.jar halvec.jvm.Controller -dir DIR -start jvmcontroller=NAME [-once]
//
// Connections are served at the same time, each on a thread of its own.
// With -once the controller exits when its last connection ends (how the
// library starts it); without, it serves until killed. Only a peer of the
// same user is served.
public final class Controller {
    // Frames above this are refused in both directions.
    static final int MAX_FRAME = 16 * 1024 * 1024;

    private Controller() {}

    public static void main(String[] argv) throws IOException {
        String dir = null;
        String name = null;
        boolean once = false;
        for (int i = 0; i < argv.length; i++) {
            if (argv[i].equals("-dir") && i + 1 < argv.length) {
                dir = argv[++i];
            } else if (argv[i].equals("-start") && i + 1 < argv.length && argv[i + 1].startsWith("jvmcontroller=")) {
                name = argv[++i].substring("jvmcontroller=".length());
            } else if (argv[i].equals("-once")) {
                once = true;
            } else {
                usage();
            }
        }
        if (dir == null || name == null || !validName(name)) usage();
        Path path = Path.of(dir, name);
        // The directory is private to the user; a socket file left by a
        // controller that died is replaced.
        Files.deleteIfExists(path);
        ServerSocketChannel server = ServerSocketChannel.open(StandardProtocolFamily.UNIX);
        server.bind(UnixDomainSocketAddress.of(path));
        AtomicInteger live = new AtomicInteger();
        final boolean exitWhenIdle = once;
        while (true) {
            SocketChannel peer = server.accept();
            if (!Session.sameUser(peer)) {
                peer.close();
                continue;
            }
            live.incrementAndGet();
            // Each connection is served on a thread of its own, with
            // references of its own.
            Thread t = new Thread(() -> {
                try (peer) {
                    new Session(peer).serve();
                } catch (IOException e) {
                    // the connection failed; its session ends
                }
                if (live.decrementAndGet() == 0 && exitWhenIdle) {
                    try {
                        Files.deleteIfExists(path);
                    } catch (IOException e) {
                        // the directory is private; a stale socket is replaced
                    }
                    System.exit(0);
                }
            });
            t.start();
        }
    }

    static boolean validName(String name) {
        return !name.isEmpty() && name.length() <= 64 && name.charAt(0) != '.' && name.matches("[A-Za-z0-9._-]+");
    }

    private static void usage() {
        System.err.println("usage: Controller -dir DIR -start jvmcontroller=NAME [-once]");
        System.exit(2);
    }

    // Reads exactly n bytes; false at a clean end before the first byte.
    static boolean readFully(SocketChannel ch, ByteBuffer buf) throws IOException {
        boolean any = false;
        while (buf.hasRemaining()) {
            int n = ch.read(buf);
            if (n < 0) {
                if (!any) return false;
                throw new IOException("frame cut short");
            }
            any = true;
        }
        return true;
    }

    static ByteBuffer frame(int capacity) {
        return ByteBuffer.allocate(capacity).order(ByteOrder.LITTLE_ENDIAN);
    }
}
