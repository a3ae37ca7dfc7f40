package quorin.tbz.javaImporter;

import java.util.ArrayList;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;

// A node of the class tree: the root, a Java package, or a class. Children
// are kept sorted, packages before classes.
public final class JCTreeNode {
    private final String mName;  // the last part: "util", "Date"
    private final String mPath;  // "java.util.Date" for a class; the package name for a package
    private final boolean mClass;
    private final List<JCTreeNode> mChildren = new ArrayList<>();

    JCTreeNode(String name, String path, boolean isClass) {
        mName = name;
        mPath = path;
        mClass = isClass;
    }

    JCTreeNode child(String name, String path, boolean isClass) {
        for (JCTreeNode c : mChildren)
            if (c.mName.equals(name) && c.mClass == isClass) return c;
        JCTreeNode c = new JCTreeNode(name, path, isClass);
        mChildren.add(c);
        return c;
    }

    void sort() {
        mChildren.sort((a, b) -> a.mClass != b.mClass ? (a.mClass ? 1 : -1) : a.mName.compareTo(b.mName));
        for (JCTreeNode c : mChildren) c.sort();
    }

    public Enumeration<JCTreeNode> getChildren() { return Collections.enumeration(mChildren); }
    public int getChildCount() { return mChildren.size(); }
    public boolean isClass() { return mClass; }
    // The class name to import ("java.util.Date"); null for packages and the root.
    public String getPath() { return mClass ? mPath : null; }

    @Override
    public String toString() { return mName; }
}
