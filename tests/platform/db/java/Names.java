// Compiled with `javac --release 17 -d . Names.java`; the class files are kept flat
// (Groesse.class holds the interface Größe).
// A class name past the object-name limit, and one outside ASCII.
package com.example.geometry.internal;

final class CoordinateTransformations {
  public static String name() { return "ok"; }
}

interface Größe {
  int wert();
}
