create table dept (deptno number(2), dname varchar2(14));
create type nums_t as varray(3) of number;
/
create type h2 as object (n nums_t, m root.nums_t);
/
create type addr_t as object (s varchar2(10));
/
create type ref_t as object (a REF root.addr_t, b REF addr_t);
/
create type addrs_t as varray(2) of REF addr_t;
/
