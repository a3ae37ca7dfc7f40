package quorin.tbz.javaImporter;

// A Halvec package that wraps a Java class: its name and the source texts of
// its specification and body.
public final class HALVECPackage {
    private final String mName;
    private final String mSpec;
    private final String mBody;

    HALVECPackage(String name, String spec, String body) {
        mName = name;
        mSpec = spec;
        mBody = body;
    }

    public String getName() { return mName; }
    public String getSpec() { return mSpec; }
    public String getBody() { return mBody; }
}
