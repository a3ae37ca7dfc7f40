create user sales identified by spw;
create user "Mixed" identified by pw;
create table sales.emp (emp_id number(4) primary key);
create table "Mixed".t (a number);
