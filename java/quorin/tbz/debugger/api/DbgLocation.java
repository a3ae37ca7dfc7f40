package quorin.tbz.debugger.api;

// A line of a source, counted over the whole stored source.
public final class DbgLocation {
    private final DbgSource mSource;
    private final int mLine;

    public DbgLocation(DbgSource source, int line) {
        mSource = source;
        mLine = line;
    }

    public DbgSource getSource() { return mSource; }
    public int getLine() { return mLine; }

    @Override
    public boolean equals(Object o) {
        return o instanceof DbgLocation l && l.mLine == mLine && l.mSource.equals(mSource);
    }

    @Override
    public int hashCode() {
        return mSource.hashCode() * 31 + mLine;
    }

    @Override
    public String toString() {
        return mSource + " line " + mLine;
    }
}
