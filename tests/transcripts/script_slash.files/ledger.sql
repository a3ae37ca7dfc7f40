-- Written for hvsql: statements end with ";", units and blocks with "/".
CREATE TABLE ledger (amount NUMBER);
INSERT INTO ledger VALUES (400);
INSERT INTO ledger VALUES (500);
CREATE OR REPLACE FUNCTION ledger_over(floor NUMBER) RETURN NUMBER IS
  total NUMBER;
BEGIN
  SELECT SUM(amount) INTO total FROM ledger WHERE amount > floor;
  RETURN total;
END;
/
BEGIN
  TEXT_IO.PUT_LINE('script block sees ' || ledger_over(0));
END;
/
