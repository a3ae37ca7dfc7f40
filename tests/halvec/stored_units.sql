-- Stored units the program calls through the catalog, and a trigger that
-- fires on the rows it inserts.
CREATE TABLE orders (id NUMBER(6), item VARCHAR2(20), qty NUMBER(4), total NUMBER(10,2));
CREATE TABLE order_log (msg VARCHAR2(100));
CREATE OR REPLACE PACKAGE shop IS
  price CONSTANT NUMBER := 2.5;
  PROCEDURE add_order(p_id NUMBER, p_item VARCHAR2, p_qty NUMBER);
  FUNCTION orders_of(p_item VARCHAR2) RETURN NUMBER;
END shop;
/
CREATE OR REPLACE PACKAGE BODY shop IS
  PROCEDURE add_order(p_id NUMBER, p_item VARCHAR2, p_qty NUMBER) IS
  BEGIN
    INSERT INTO orders (id, item, qty) VALUES (p_id, p_item, p_qty);
  END;
  FUNCTION orders_of(p_item VARCHAR2) RETURN NUMBER IS
    n NUMBER;
  BEGIN
    SELECT COUNT(*) INTO n FROM orders o WHERE o.item = p_item;
    RETURN n;
  END;
END shop;
/
CREATE OR REPLACE TRIGGER orders_bi BEFORE INSERT ON orders FOR EACH ROW
WHEN (new.qty > 0)
BEGIN
  :new.total := :new.qty * shop.price;
  INSERT INTO order_log VALUES ('order ' || :new.id || ': ' || :new.qty || ' ' || :new.item);
END;
/
