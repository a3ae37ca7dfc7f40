-- Queries, NULLs, quotes and comments, errors, blocks and transactions.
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
  null;
end;
/
create or replace procedure show_it is
begin
  null;
end;
/
select object_type, status from user_objects where object_name = 'SHOW_IT';
select line, text from user_source where name = 'SHOW_IT' order by line;
drop procedure show_it;
commit;
select name from @USER@.T where id = 1
