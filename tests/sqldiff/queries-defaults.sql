-- defaults: a column DEFAULT that calls functions and computes, evaluated at each insert [commits]
CREATE TABLE dfq_made (id NUMBER, made DATE DEFAULT TRUNC(SYSDATE), due DATE DEFAULT TRUNC(SYSDATE) + 7, n NUMBER DEFAULT 2 * 3 - 1, m NUMBER DEFAULT -1, s VARCHAR2(9) DEFAULT 'OPEN' NOT NULL);
--peer: CREATE TABLE dfq_made (id NUMERIC, made DATE DEFAULT current_date, due DATE DEFAULT current_date + 7, n NUMERIC DEFAULT 2 * 3 - 1, m NUMERIC DEFAULT -1, s VARCHAR(9) DEFAULT 'OPEN' NOT NULL);
INSERT INTO dfq_made (id) VALUES (1);
INSERT INTO dfq_made (id, n) VALUES (2, 9);
SELECT id, due - made, n, m, s FROM dfq_made WHERE made = TRUNC(SYSDATE) ORDER BY id;
--peer: SELECT id, due - made, n, m, s FROM dfq_made WHERE made = current_date ORDER BY id;
-- defaults: a DATE column's DEFAULT given as date text is that date [commits]
CREATE TABLE dfq_items (id NUMBER, made DATE DEFAULT '01-FEB-21', fixed DATE DEFAULT TO_DATE('2021-03-04', 'YYYY-MM-DD'));
--peer: CREATE TABLE dfq_items (id NUMERIC, made DATE DEFAULT '01-FEB-21', fixed DATE DEFAULT '2021-03-04');
INSERT INTO dfq_items (id) VALUES (1);
INSERT INTO dfq_items VALUES (2, '01-FEB-21', NULL);
SELECT id, TO_CHAR(made, 'YYYY-MM-DD'), TO_CHAR(fixed, 'YYYY-MM-DD') FROM dfq_items ORDER BY id;
-- defaults: a DATE column's DEFAULT that is no date is refused when the table is made [commits]
CREATE TABLE dfq_bad (id NUMBER, made DATE DEFAULT 'soon');
--peer: CREATE TABLE dfq_bad (id NUMERIC, made DATE DEFAULT 'soon');
SELECT COUNT(*) FROM user_tables WHERE table_name = 'DFQ_BAD';
--peer: SELECT COUNT(*) FROM pg_tables WHERE tablename = 'dfq_bad';
-- defaults: a column added with a DEFAULT of the current date [commits]
CREATE TABLE dfq_add (id NUMBER);
--peer: CREATE TABLE dfq_add (id NUMERIC);
ALTER TABLE dfq_add ADD made DATE DEFAULT TRUNC(SYSDATE);
--peer: ALTER TABLE dfq_add ADD made DATE DEFAULT current_date;
INSERT INTO dfq_add (id) VALUES (1);
SELECT id FROM dfq_add WHERE made = TRUNC(SYSDATE);
--peer: SELECT id FROM dfq_add WHERE made = current_date;
