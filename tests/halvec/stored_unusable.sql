-- A stored package with state, and a stored procedure that does not compile.
CREATE OR REPLACE PACKAGE tally IS
  n NUMBER := 0;
  FUNCTION next RETURN NUMBER;
END tally;
/
CREATE OR REPLACE PACKAGE BODY tally IS
  FUNCTION next RETURN NUMBER IS BEGIN n := n + 1; RETURN n; END;
END tally;
/
CREATE OR REPLACE PROCEDURE broken(p NUMBER) IS
BEGIN
  nothing_here(p);
END;
/
