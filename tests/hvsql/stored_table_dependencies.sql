-- A stored unit depends on every table its SQL reads or writes, as on a
-- %TYPE's table: the dictionary lists them and DDL of any makes it INVALID.
CREATE TABLE accounts (id NUMBER, owner VARCHAR2(20));
CREATE TABLE orders (id NUMBER, account_id NUMBER, qty NUMBER);
CREATE TABLE items (id NUMBER, label VARCHAR2(20));
CREATE TABLE stock (item_id NUMBER, qty NUMBER);
CREATE OR REPLACE PROCEDURE add_account IS BEGIN INSERT INTO accounts VALUES (1, 'acme'); END;
/
CREATE OR REPLACE PROCEDURE restock IS
BEGIN
  UPDATE stock SET qty = qty + 1;
  DELETE FROM orders WHERE qty = 0;
END;
/
CREATE OR REPLACE FUNCTION open_orders RETURN NUMBER IS
  n NUMBER;
BEGIN
  SELECT COUNT(*) INTO n FROM orders o JOIN accounts a ON a.id = o.account_id
  WHERE o.qty IN (SELECT qty FROM stock);
  RETURN n;
END;
/
CREATE OR REPLACE PACKAGE item_list IS
  CURSOR c IS SELECT label FROM items;
  PROCEDURE show;
END;
/
CREATE OR REPLACE PACKAGE BODY item_list IS
  PROCEDURE show IS
  BEGIN
    FOR r IN (SELECT s.qty FROM stock s) LOOP NULL; END LOOP;
  END;
END;
/
CREATE OR REPLACE PROCEDURE owner_type IS v accounts.owner%TYPE; BEGIN NULL; END;
/
SELECT name, type, referenced_name FROM all_dependencies WHERE referenced_type = 'TABLE' ORDER BY 1, 2, 3;
ALTER TABLE items ADD (price NUMBER);
SELECT object_name, object_type, status FROM all_objects WHERE owner = USER AND object_type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY') ORDER BY 1, 2;
DROP TABLE accounts;
SELECT object_name, object_type, status FROM all_objects WHERE owner = USER AND object_type IN ('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY') ORDER BY 1, 2;
-- Made again, the table is found at the next use: nothing was lost.
CREATE TABLE accounts (id NUMBER, owner VARCHAR2(20));
CALL add_account();
SELECT owner FROM accounts;
SELECT object_name, status FROM all_objects WHERE object_name = 'ADD_ACCOUNT';
