-- Queries, NULLs, quotes and comments, errors, blocks, CALL, a statement ended by a "/" line and transactions.
select 1, 'a', null, 2.5;
select 'semi;colon', 'it''s' -- a comment; with a semicolon
;
/* a block comment; */ select
  'multi' || '-line';
create table @USER@.T(id integer primary key, name varchar2(20));
insert into @USER@.T values (1, 'one');
insert into @USER@.T values (2, null);
insert into @USER@.T values (1, 'dup');
select id, name from @USER@.T order by id;
savepoint s1;
delete from @USER@.T;
select count(*) from @USER@.T;
rollback to s1;
select count(*) from @USER@.T;
select * from SYS.USERS;
select * from nowhere;
select 1; select 2;
begin
  insert into @USER@.T values (3, 'three');
end;
/
select count(*) from @USER@.T;
create or replace procedure drop_row(p_id integer) is
begin
  delete from @USER@.T where id = p_id;
end;
/
call drop_row(3);
select count(*) from @USER@.T;
declare
  n integer;
begin
  select count(*) into n from @USER@.T where id = 99;
  if n = 0 then
    raise_application_error(-20001, 'nothing with id 99');
  end if;
end;
/
drop procedure drop_row;
create or replace procedure show_it is
begin
  null;
end;
/
select object_type, status from user_objects where object_name = 'SHOW_IT';
select line, text from user_source where name = 'SHOW_IT' order by line;
drop procedure show_it;
create table @USER@.SLASHED (a number)
/
select count(*) from @USER@.SLASHED;
drop table @USER@.SLASHED;
commit;
select name from @USER@.T where id = 1
