package quorin.tbz.javaImporter;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Enumeration;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.stream.Stream;

// The tree of the Java packages and public top-level classes on the VM's
// class path (jar files and class folders), built once when made. Entries
// that cannot be read are left out.
public final class JCTree {
    private final JCTreeNode mRoot = new JCTreeNode("", "", false);

    public JCTree() {
        this(System.getProperty("java.class.path", ""));
    }

    public JCTree(String classPath) {
        for (String part : classPath.split(File.pathSeparator)) {
            if (part.isEmpty()) continue;
            File f = new File(part);
            if (f.isDirectory()) addFolder(f.toPath());
            else if (f.isFile()) addJar(f);
        }
        mRoot.sort();
    }

    public JCTreeNode getRoot() { return mRoot; }

    private void addJar(File jar) {
        try (JarFile j = new JarFile(jar)) {
            for (Enumeration<JarEntry> e = j.entries(); e.hasMoreElements();) add(e.nextElement().getName());
        } catch (IOException | SecurityException e) {
            // an unreadable jar adds nothing
        }
    }

    private void addFolder(Path folder) {
        try (Stream<Path> files = Files.walk(folder, 32)) {
            files.filter(Files::isRegularFile)
                 .forEach(p -> add(folder.relativize(p).toString().replace(File.separatorChar, '/')));
        } catch (IOException | SecurityException | java.io.UncheckedIOException e) {
            // an unreadable folder adds what was read
        }
    }

    // "a/b/C.class": a class of package a.b; inner, anonymous and module
    // classes are left out.
    private void add(String entry) {
        if (!entry.endsWith(".class") || entry.contains("$") || entry.startsWith("META-INF/")
                || entry.endsWith("module-info.class") || entry.endsWith("package-info.class"))
            return;
        String[] parts = entry.substring(0, entry.length() - 6).split("/");
        JCTreeNode node = mRoot;
        StringBuilder path = new StringBuilder();
        for (int i = 0; i < parts.length; i++) {
            if (parts[i].isEmpty()) return;
            if (path.length() > 0) path.append('.');
            path.append(parts[i]);
            node = node.child(parts[i], path.toString(), i == parts.length - 1);
        }
    }
}
