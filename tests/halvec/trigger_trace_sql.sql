-- A table whose row trigger refuses large orders.
CREATE TABLE orders (id NUMBER, qty NUMBER);
CREATE OR REPLACE TRIGGER orders_bi BEFORE INSERT ON orders FOR EACH ROW
BEGIN
  IF :NEW.qty > 100 THEN
    RAISE_APPLICATION_ERROR(-20010, 'too many');
  END IF;
END;
/
