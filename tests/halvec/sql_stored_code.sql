-- A stored package with a counter, a trigger that bumps it and refuses some
-- rows, and functions without parameters called from SQL.
CREATE TABLE acct (id NUMBER(4), balance NUMBER(10,2));
INSERT INTO acct VALUES (1, 100);
INSERT INTO acct VALUES (2, 250.5);
CREATE OR REPLACE PACKAGE bank IS
  inserted NUMBER := 0;
  min_balance NUMBER := 0;
  FUNCTION total RETURN NUMBER;
  FUNCTION checked(b NUMBER) RETURN NUMBER;
  FUNCTION inserted_rows RETURN NUMBER;
  PROCEDURE set_inserted(n NUMBER);
  PROCEDURE set_min_balance(b NUMBER);
END bank;
/
CREATE OR REPLACE PACKAGE BODY bank IS
  FUNCTION total RETURN NUMBER IS
    s NUMBER;
  BEGIN
    SELECT SUM(balance) INTO s FROM acct;
    RETURN s;
  END;
  FUNCTION checked(b NUMBER) RETURN NUMBER IS
  BEGIN
    IF b < 0 THEN RAISE_APPLICATION_ERROR(-20031, 'negative balance ' || b); END IF;
    RETURN b;
  END;
  FUNCTION inserted_rows RETURN NUMBER IS BEGIN RETURN inserted; END;
  PROCEDURE set_inserted(n NUMBER) IS BEGIN inserted := n; END;
  PROCEDURE set_min_balance(b NUMBER) IS BEGIN min_balance := b; END;
END bank;
/
CREATE OR REPLACE FUNCTION accounts RETURN NUMBER IS
  n NUMBER;
BEGIN
  SELECT COUNT(*) INTO n FROM acct;
  RETURN n;
END;
/
CREATE OR REPLACE TRIGGER acct_bi BEFORE INSERT ON acct FOR EACH ROW
BEGIN
  IF :new.balance < bank.min_balance THEN
    RAISE_APPLICATION_ERROR(-20030, 'balance below ' || bank.min_balance);
  END IF;
  bank.inserted := bank.inserted + 1;
END;
/
COMMIT;
