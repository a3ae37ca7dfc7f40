// Compiled with `javac --release 17 -d . Shape.java`; the class file is kept flat here.
package demo.shapes;

public abstract class Shape implements Comparable<Shape>, java.io.Serializable {
  protected static final int SIDES = 0;
  private String label;
  long[][] grid;

  public abstract double area();

  public int compareTo(Shape o) throws ClassCastException {
    return Double.compare(area(), o.area());
  }

  void load(java.io.File f) throws java.io.IOException, InterruptedException {}
}
