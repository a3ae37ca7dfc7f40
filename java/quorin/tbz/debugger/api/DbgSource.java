package quorin.tbz.debugger.api;

import java.util.Objects;

// A source the debugger knows: a client program unit (module name, type and
// storage location) or a stored object (its schema).
public final class DbgSource {
    private final int mType;
    private final String mName;
    private final String mSchema;
    private final String mModuleName;
    private final int mModuleType;
    private final String mStorage;

    private DbgSource(int type, String name, String schema, String moduleName, int moduleType, String storage) {
        mType = type;
        mName = name == null ? "" : name;
        mSchema = schema == null ? "" : schema;
        mModuleName = moduleName == null ? "" : moduleName;
        mModuleType = moduleType;
        mStorage = storage == null ? "" : storage;
    }

    public static DbgSource client(int type, String name, String moduleName, int moduleType, String storage) {
        return new DbgSource(type, name, "", moduleName, moduleType, storage);
    }

    public static DbgSource stored(int type, String name, String schema) {
        return new DbgSource(type, name, schema, "", 0, "");
    }

    // The source the eight location arguments name (the line aside).
    public static DbgSource of(String owner, String storage, int moduleType, String moduleName, int kind,
                               String name) {
        if (owner != null && !owner.isEmpty()) return stored(kind, name, owner);
        return client(kind, name, moduleName, moduleType, storage);
    }

    public int getType() { return mType; }
    public int getModuleType() { return mModuleType; }
    public String getName() { return mName; }
    public String getSchemaName() { return mSchema; }
    public String getModuleName() { return mModuleName; }
    public String getStorageLocation() { return mStorage; }
    public boolean isStored() { return !mSchema.isEmpty(); }

    @Override
    public boolean equals(Object o) {
        if (!(o instanceof DbgSource s)) return false;
        return mType == s.mType && mModuleType == s.mModuleType && mName.equals(s.mName) && mSchema.equals(s.mSchema)
                && mModuleName.equals(s.mModuleName) && mStorage.equals(s.mStorage);
    }

    @Override
    public int hashCode() {
        return Objects.hash(mType, mName, mSchema, mModuleName, mModuleType, mStorage);
    }

    @Override
    public String toString() {
        if (isStored()) return mSchema + "." + mName;
        // A unit of the session's own namespace has no module to name.
        return mModuleName.isEmpty() ? mName : mModuleName + ":" + mName;
    }
}
