-- Keys and constraints (see run.py for the format and the rules).

-- keys: a primary key refuses NULL, in one column and in a composite key [commits]
CREATE TABLE kq_pk (id NUMBER(3) PRIMARY KEY, nm VARCHAR(10));
--peer: CREATE TABLE kq_pk (id NUMERIC(3) PRIMARY KEY, nm VARCHAR(10));
CREATE TABLE kq_pk2 (a NUMBER, b VARCHAR(5), PRIMARY KEY (a, b));
--peer: CREATE TABLE kq_pk2 (a NUMERIC, b VARCHAR(5), PRIMARY KEY (a, b));
INSERT INTO kq_pk VALUES (NULL, 'a');
INSERT INTO kq_pk2 VALUES (1, NULL);
INSERT INTO kq_pk2 (b) VALUES ('x');
INSERT INTO kq_pk VALUES (1, NULL);
INSERT INTO kq_pk2 VALUES (1, 'x');
SELECT COUNT(*) FROM kq_pk WHERE id IS NULL;
SELECT a, b FROM kq_pk2;
DROP TABLE kq_pk;
DROP TABLE kq_pk2;
COMMIT;

-- keys: a renamed table keeps its rows, its key and its check [commits]
CREATE TABLE kq_ren (id NUMBER PRIMARY KEY, v VARCHAR(5) CHECK (v <> 'no'));
--peer: CREATE TABLE kq_ren (id NUMERIC PRIMARY KEY, v VARCHAR(5) CHECK (v <> 'no'));
INSERT INTO kq_ren VALUES (1, 'a');
INSERT INTO kq_ren VALUES (2, 'b');
COMMIT;
ALTER TABLE kq_ren RENAME TO kq_ren2;
SELECT id, v FROM kq_ren2 ORDER BY id;
INSERT INTO kq_ren2 VALUES (2, 'c');
INSERT INTO kq_ren2 VALUES (3, 'no');
SELECT id FROM kq_ren;
DROP TABLE kq_ren2;
COMMIT;

-- keys: check constraints refuse the row, unnamed, named and of the table [commits]
CREATE TABLE kq_chk (sal NUMBER(7,2) CHECK (sal > 0), code VARCHAR(3) CHECK (code IN ('A', 'B')), n NUMBER, CONSTRAINT kq_chk_n CHECK (n <> 7), CHECK (n < 100));
--peer: CREATE TABLE kq_chk (sal NUMERIC(7,2) CHECK (sal > 0), code VARCHAR(3) CHECK (code IN ('A', 'B')), n NUMERIC, CONSTRAINT kq_chk_n CHECK (n <> 7), CHECK (n < 100));
INSERT INTO kq_chk VALUES (-5, 'A', 1);
INSERT INTO kq_chk VALUES (5, 'C', 1);
INSERT INTO kq_chk VALUES (5, 'A', 7);
INSERT INTO kq_chk VALUES (5, 'A', 100);
INSERT INTO kq_chk VALUES (5, 'A', 1);
UPDATE kq_chk SET sal = 0;
SELECT sal, code, n FROM kq_chk;
DROP TABLE kq_chk;
COMMIT;

-- keys: a parent row with children is neither deleted nor given another key [commits]
CREATE TABLE kq_dept (id NUMBER PRIMARY KEY);
--peer: CREATE TABLE kq_dept (id NUMERIC PRIMARY KEY);
CREATE TABLE kq_emp (id NUMBER, dept_id NUMBER REFERENCES kq_dept (id));
--peer: CREATE TABLE kq_emp (id NUMERIC, dept_id NUMERIC REFERENCES kq_dept (id));
INSERT INTO kq_dept VALUES (10);
INSERT INTO kq_dept VALUES (20);
INSERT INTO kq_emp VALUES (1, 10);
INSERT INTO kq_emp VALUES (2, 99);
DELETE FROM kq_dept WHERE id = 10;
UPDATE kq_dept SET id = 11 WHERE id = 10;
DELETE FROM kq_dept WHERE id = 20;
SELECT id FROM kq_dept;
DROP TABLE kq_emp;
DROP TABLE kq_dept;
COMMIT;

-- keys: a table a view reads is not dropped [commits]
CREATE TABLE kq_base (id NUMBER);
--peer: CREATE TABLE kq_base (id NUMERIC);
INSERT INTO kq_base VALUES (1);
CREATE VIEW kq_base_v AS SELECT id FROM kq_base;
COMMIT;
DROP TABLE kq_base;
SELECT id FROM kq_base_v;
DROP VIEW kq_base_v;
DROP TABLE kq_base;
COMMIT;
