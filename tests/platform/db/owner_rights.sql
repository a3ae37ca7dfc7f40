-- as: /
CREATE USER acct IDENTIFIED BY acct_pw;
GRANT CREATE SESSION, CREATE TABLE, CREATE PROCEDURE, CREATE TRIGGER TO acct;
CREATE USER clerk IDENTIFIED BY clerk_pw;
GRANT CREATE SESSION, CREATE TABLE TO clerk;
CREATE USER sales IDENTIFIED BY sales_pw;
GRANT CREATE SESSION, CREATE TABLE, CREATE PROCEDURE TO sales;
-- as: sales/sales_pw
CREATE TABLE st(who VARCHAR2(30), n NUMBER);
INSERT INTO st VALUES ('sales', 5);
COMMIT;
-- Counts its own table and notes who it ran as.
CREATE FUNCTION sf RETURN NUMBER IS n NUMBER; BEGIN SELECT SUM(n) INTO n FROM st; INSERT INTO st VALUES (USER, 0); RETURN n; END;
/
GRANT EXECUTE ON sf TO acct;
-- as: acct/acct_pw
CREATE TABLE at(id NUMBER);
CREATE PROCEDURE ap IS BEGIN INSERT INTO at VALUES (2); END;
/
CREATE FUNCTION af RETURN NUMBER IS n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM at; RETURN n; END;
/
CREATE PROCEDURE ap2 IS BEGIN INSERT INTO acct.at VALUES (3); END;
/
CREATE PROCEDURE helper IS BEGIN INSERT INTO at VALUES (4); END;
/
-- Calls an unqualified unit of its own that the caller may not run.
CREATE PROCEDURE ap3 IS BEGIN helper; END;
/
-- Calls another owner's function: that runs as its own owner.
CREATE PROCEDURE nested IS n NUMBER; BEGIN n := sales.sf; INSERT INTO at VALUES (n); END;
/
-- Dynamic SQL of stored code resolves in the owner's schema too.
CREATE PROCEDURE dyn IS k EXEC_SQL.CursType; n HVS_INTEGER;
BEGIN k := EXEC_SQL.OPEN_CURSOR; EXEC_SQL.PARSE(k, 'INSERT INTO at VALUES (6)'); n := EXEC_SQL.EXECUTE(k); EXEC_SQL.CLOSE_CURSOR(k); END;
/
CREATE TABLE t2(a NUMBER);
CREATE TABLE t2log(a NUMBER);
CREATE TRIGGER t2trg AFTER INSERT ON t2 FOR EACH ROW BEGIN INSERT INTO t2log VALUES (:NEW.a); END;
/
GRANT EXECUTE ON ap TO clerk;
GRANT EXECUTE ON af TO clerk;
GRANT EXECUTE ON ap2 TO clerk;
GRANT EXECUTE ON ap3 TO clerk;
GRANT EXECUTE ON nested TO clerk;
GRANT EXECUTE ON dyn TO clerk;
GRANT INSERT ON t2 TO clerk;
SELECT object_name, status FROM user_objects WHERE object_type IN ('PROCEDURE', 'FUNCTION', 'TRIGGER') ORDER BY 1;
-- as: clerk/clerk_pw
BEGIN acct.ap; END;
/
SELECT acct.af FROM dual;
BEGIN acct.ap2; END;
/
CALL acct.ap3();
CALL acct.dyn();
INSERT INTO acct.t2 VALUES (7);
COMMIT;
-- The caller's table of the same name is not touched.
CREATE TABLE at(id NUMBER);
BEGIN acct.ap; END;
/
SELECT acct.af FROM dual;
SELECT COUNT(*) FROM at;
-- Nested owners: acct's procedure runs sales's function as sales.
CALL acct.nested();
COMMIT;
-- Still clerk after each call, and the names are clerk's again.
SELECT USER FROM dual;
SELECT COUNT(*) FROM at;
-- Without EXECUTE nothing runs, and the owner's tables stay closed.
CALL acct.helper();
BEGIN acct.helper; END;
/
SELECT sales.sf FROM dual;
SELECT COUNT(*) FROM acct.at;
-- as: /
-- The directory's first user calls acct's procedure.
CALL acct.ap();
BEGIN acct.ap; END;
/
COMMIT;
SELECT id, COUNT(*) FROM acct.at GROUP BY id ORDER BY id;
SELECT a FROM acct.t2log;
SELECT who, n FROM sales.st ORDER BY who;
SELECT COUNT(*) FROM clerk.at;
