-- A package whose inner subprogram raises, called from a client block.
CREATE OR REPLACE PACKAGE pk IS
  PROCEDURE outer_p;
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
  END outer_p;
END pk;
/
