-- A table whose row trigger refuses large orders, and a package whose
-- procedure inserts into it.
CREATE TABLE orders (id NUMBER, qty NUMBER);
CREATE OR REPLACE TRIGGER orders_bi BEFORE INSERT ON orders FOR EACH ROW
BEGIN
  IF :NEW.qty > 100 THEN
    RAISE_APPLICATION_ERROR(-20010, 'too many');
  END IF;
END;
/
CREATE OR REPLACE PACKAGE ord IS
  PROCEDURE place(i NUMBER, q NUMBER);
  PROCEDURE batch;
END ord;
/
CREATE OR REPLACE PACKAGE BODY ord IS
  PROCEDURE place(i NUMBER, q NUMBER) IS
  BEGIN
    INSERT INTO orders VALUES (i, q);
  END place;

  PROCEDURE batch IS
  BEGIN
    place(1, 5);
    place(2, 500);
  END batch;
END ord;
/
