-- A stored package's state starts afresh when its specification or body is
-- compiled again, even from the same text; other units' DDL keeps it.
CREATE OR REPLACE PACKAGE cnt IS FUNCTION bump RETURN NUMBER; END cnt;
/
CREATE OR REPLACE PACKAGE BODY cnt IS n NUMBER := 0; FUNCTION bump RETURN NUMBER IS BEGIN n := n + 1; RETURN n; END bump; END cnt;
/
CREATE OR REPLACE PROCEDURE other IS BEGIN NULL; END;
/
SELECT cnt.bump FROM dual;
SELECT cnt.bump FROM dual;
ALTER PACKAGE cnt COMPILE BODY;
SELECT cnt.bump FROM dual;
ALTER PACKAGE cnt COMPILE;
SELECT cnt.bump FROM dual;
SELECT cnt.bump FROM dual;
ALTER PROCEDURE other COMPILE;
SELECT cnt.bump FROM dual;
CREATE OR REPLACE PACKAGE BODY cnt IS n NUMBER := 0; FUNCTION bump RETURN NUMBER IS BEGIN n := n + 1; RETURN n; END bump; END cnt;
/
SELECT cnt.bump FROM dual;
CREATE OR REPLACE PACKAGE cnt IS FUNCTION bump RETURN NUMBER; END cnt;
/
SELECT cnt.bump FROM dual;
