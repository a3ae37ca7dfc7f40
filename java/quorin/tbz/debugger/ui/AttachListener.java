package quorin.tbz.debugger.ui;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.security.SecureRandom;

// The debugger UI's listener: a loopback port on which a program that runs
// under a debug server announces itself with one line
//
//   ATTACH <listener token> <debug server port> <debug server token>
//
// The listener's token is made per session and handed out by the host only;
// a line without it, a longer line (over 256 bytes) or silence for ten
// seconds closes the connection with nothing taken. The server is always on
// the loopback interface: no address is taken from the line.
final class AttachListener {
    record Target(String host, int port, String token) {}

    private ServerSocket mServer;
    private String mToken;
    private volatile Target mTarget;

    synchronized void start() throws IOException {
        if (mServer != null) return;
        byte[] raw = new byte[24];
        new SecureRandom().nextBytes(raw);
        StringBuilder sb = new StringBuilder();
        for (byte b : raw) sb.append(String.format("%02x", b));
        mToken = sb.toString();
        mServer = new ServerSocket(0, 4, InetAddress.getLoopbackAddress());
        Thread t = new Thread(this::acceptLoop, "debugger-ui-listener");
        t.setDaemon(true);
        t.start();
    }

    synchronized String host() { return mServer == null ? "" : mServer.getInetAddress().getHostAddress(); }
    synchronized String port() { return mServer == null ? "" : Integer.toString(mServer.getLocalPort()); }
    synchronized String token() { return mToken == null ? "" : mToken; }

    Target target() { return mTarget; }
    void setTarget(Target t) { mTarget = t; }

    private void acceptLoop() {
        for (;;) {
            try (Socket s = mServer.accept()) {
                s.setSoTimeout(10_000);
                Target t = parse(readLine(s), token());
                if (t != null) mTarget = t;
            } catch (IOException e) {
                if (mServer.isClosed()) return;
            }
        }
    }

    private static String readLine(Socket s) throws IOException {
        BufferedReader in = new BufferedReader(new InputStreamReader(s.getInputStream(), StandardCharsets.UTF_8));
        StringBuilder sb = new StringBuilder();
        for (int c; (c = in.read()) != -1 && c != '\n';) {
            if (sb.length() >= 256) return null;
            sb.append((char) c);
        }
        return sb.toString();
    }

    // The target of an announcement line, null when it is not valid.
    static Target parse(String line, String token) {
        if (line == null || token == null || token.isEmpty()) return null;
        String[] w = line.trim().split(" ");
        if (w.length != 4 || !w[0].equals("ATTACH") || !w[1].equals(token)) return null;
        if (!w[3].matches("[0-9a-f]{16,128}")) return null;
        try {
            int port = Integer.parseInt(w[2]);
            if (port < 1 || port > 65535) return null;
            return new Target(InetAddress.getLoopbackAddress().getHostAddress(), port, w[3]);
        } catch (NumberFormatException e) {
            return null;
        }
    }
}
