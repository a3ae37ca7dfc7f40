-- An exception leaving stored code: its trace names every frame, innermost
-- first, at the line of the statement that raised (in a cursor FOR loop too,
-- and through a handler that matches nothing).
CREATE OR REPLACE PACKAGE pk IS
  PROCEDURE outer_p;
  PROCEDURE looping;
END pk;
/
CREATE OR REPLACE PACKAGE BODY pk IS
  PROCEDURE inner_p IS
  BEGIN
    RAISE_APPLICATION_ERROR(-20003, 'boom');
  END inner_p;

  PROCEDURE outer_p IS
  BEGIN
    NULL;
    inner_p;
  EXCEPTION
    WHEN NO_DATA_FOUND THEN NULL;
  END outer_p;

  PROCEDURE looping IS
    n NUMBER := 0;
  BEGIN
    FOR r IN (SELECT 1 a FROM dual) LOOP
      n := n + 1;
      RAISE_APPLICATION_ERROR(-20099, 'stop at ' || n);
    END LOOP;
  END looping;
END pk;
/
BEGIN
  pk.outer_p;
END;
/
BEGIN
  NULL;
  pk.looping;
END;
/
CALL pk.outer_p();
-- A handled one leaves no trace behind for the next error.
BEGIN
  pk.outer_p;
EXCEPTION
  WHEN OTHERS THEN NULL;
END;
/
SELECT 1 / 0 FROM dual;
