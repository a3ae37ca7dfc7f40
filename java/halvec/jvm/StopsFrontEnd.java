package halvec.jvm;

import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;
import quorin.tbz.debugger.client.DbgClient;
import quorin.tbz.debugger.impl.Wire;

// The front end of bench_rdbg's stop bench: attaches with the token, sets
// one line breakpoint the first time the program waits for requests, and
// lets every stop go on at once, counting them, until the program quits.
public final class StopsFrontEnd {
    private StopsFrontEnd() {}

    // Every wait is bounded: a guard against a hang, never a timing.
    private static final long WAIT = 120;
    private static final AtomicInteger stops = new AtomicInteger();
    private static CompletableFuture<String> outcome;

    public static void start(String host, int port, String token, String unit, int unitType, int line) {
        outcome = CompletableFuture.supplyAsync(() -> {
            try (DbgClient c = new DbgClient(host, port, token, WAIT)) {
                boolean armed = false;
                for (;;) {
                    int e = c.event();
                    if (e == Wire.READY) {
                        if (!armed) {
                            DbgClient.Reply r = c.breakLine(1, unit, unitType, null, null, null, 2, line);
                            if (r.thrown()) return "breakpoint refused: " + r.message;
                            armed = true;
                        }
                        c.go();
                    } else if (e == Wire.SUSPENDED) {
                        stops.incrementAndGet();
                        c.go();
                    } else if (e != Wire.ALTERED) {
                        return "ok";  // quitting, or the link closed
                    }
                }
            } catch (Exception ex) {
                return ex.toString();
            }
        });
    }

    public static int stops() {
        return stops.get();
    }

    public static String result() {
        try {
            return outcome.get(WAIT, TimeUnit.SECONDS);
        } catch (Exception e) {
            return e.toString();
        }
    }
}
