-- A schema with one object of every kind the database node shows.
create user scott identified by tiger;
create user adam identified by pw;
create table scott.dept (deptno number(2) primary key, dname varchar2(14), loc varchar2(13));
create table scott.emp (empno number(4) primary key, ename varchar2(10), sal number(7,2), deptno number(2));
create type scott.point as object (x number, y number(5,2), member function len return number);
/
create type scott.nums as varray(10) of number(8);
/
create table scott.places of scott.point;
create table scott.routes (id number(4), stops scott.nums, origin scott.point);
create view scott.emp_names as select empno, ename from scott.emp;
create view scott.rich as select ename, sal from scott.emp where sal > 1000;
create trigger scott.emp_bi before insert or update of sal on scott.emp
  referencing new as n old as o
  for each row when (n.sal > 0)
begin
  null;
end;
/
create trigger scott.emp_ad after delete on scott.emp
begin
  null;
end;
/
alter trigger scott.emp_ad disable;
create package scott.pay is
  procedure raise_all(pct number);
end;
/
create package body scott.pay is
  procedure raise_all(pct number) is
  begin
    undefined_thing := pct;
  end;
end;
/
create procedure scott.hello is
begin
  scott.pay.raise_all(1);
end;
/
create function scott.twice(n number) return number is
begin
  return n * 2;
end;
/
create java source named scott."Greeter" as public class Greeter { public static String hi() { return "hi"; } }
/
create java source named scott."shapes/Circle" resolver ((* scott)(* public)) as package shapes;
public class Circle implements Comparable<Circle> {
  public static final double PI = 3.14;
  private double r;
  public Circle(double r) { this.r = r; }
  public double area() { return PI * r * r; }
  public int compareTo(Circle o) { return Double.compare(r, o.r); }
  protected static void check(int n) throws java.io.IOException { }
}
/
grant select on scott.emp to adam;
