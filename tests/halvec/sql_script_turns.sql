-- A table and a stored function without parameters that counts its rows.
CREATE TABLE emp (id NUMBER, name VARCHAR2(10));
INSERT INTO emp VALUES (1, 'ANN');
CREATE OR REPLACE FUNCTION emp_count RETURN NUMBER IS n NUMBER; BEGIN SELECT COUNT(*) INTO n FROM emp; RETURN n; END;
/
