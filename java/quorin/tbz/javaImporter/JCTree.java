package quorin.tbz.javaImporter;

import java.io.DataInputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.lang.module.ModuleDescriptor;
import java.net.URI;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Enumeration;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import java.util.stream.Stream;

// The tree of the Java packages and public top-level classes the importer
// can import: those of the Java runtime's modules (the packages they export
// to everyone) and those on the VM's class path (jar files and class
// folders), built once when made. Entries that cannot be read are left out.
public final class JCTree {
    private final JCTreeNode mRoot = new JCTreeNode("", "", false);

    public JCTree() {
        this(System.getProperty("java.class.path", ""));
        addRuntime();
        mRoot.sort();
    }

    // The class path's classes only.
    public JCTree(String classPath) {
        for (String part : classPath.split(File.pathSeparator)) {
            if (part.isEmpty()) continue;
            File f = new File(part);
            if (f.isDirectory()) addFolder(f.toPath());
            else if (f.isFile()) addJar(f);
        }
        mRoot.sort();
    }

    // The public classes of every package a module of the boot layer exports
    // to everyone, read from the runtime image.
    private void addRuntime() {
        FileSystem image;
        try {
            image = FileSystems.getFileSystem(URI.create("jrt:/"));
        } catch (RuntimeException e) {
            return;  // no runtime image: the class path only
        }
        for (Module m : ModuleLayer.boot().modules()) {
            ModuleDescriptor d = m.getDescriptor();
            if (d == null) continue;
            for (ModuleDescriptor.Exports e : d.exports()) {
                if (e.isQualified()) continue;
                Path folder = image.getPath("/modules", m.getName(), e.source().replace('.', '/'));
                try (Stream<Path> files = Files.list(folder)) {
                    files.forEach(p -> {
                        String name = p.getFileName().toString();
                        if (name.endsWith(".class") && isPublic(p))
                            add(e.source().replace('.', '/') + "/" + name);
                    });
                } catch (IOException | SecurityException | java.io.UncheckedIOException ex) {
                    // an unreadable package adds what was read
                }
            }
        }
    }

    // Whether a class file declares a public class: its access flags follow
    // the constant pool.
    private static boolean isPublic(Path classFile) {
        try (InputStream raw = Files.newInputStream(classFile);
             DataInputStream in = new DataInputStream(new java.io.BufferedInputStream(raw))) {
            if (in.readInt() != 0xCAFEBABE) return false;
            in.readUnsignedShort();
            in.readUnsignedShort();
            int count = in.readUnsignedShort();
            for (int i = 1; i < count; i++) {
                int tag = in.readUnsignedByte();
                switch (tag) {
                    case 1: in.skipNBytes(in.readUnsignedShort()); break;  // UTF-8
                    case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18: in.skipNBytes(4); break;
                    case 5: case 6: in.skipNBytes(8); i++; break;  // long and double take two entries
                    case 7: case 8: case 16: case 19: case 20: in.skipNBytes(2); break;
                    case 15: in.skipNBytes(3); break;
                    default: return false;
                }
            }
            return (in.readUnsignedShort() & 0x0001) != 0;
        } catch (IOException | RuntimeException e) {
            return false;
        }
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
