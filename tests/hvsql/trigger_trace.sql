-- An exception leaving a trigger or a function that SQL ran: the trace names
-- the trigger's frame and the function's (not the call SQL made of it),
-- innermost first, below the frames of the stored code whose statement ran
-- them; a handled one leaves nothing for the next statement's error.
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
  FUNCTION half(x NUMBER) RETURN NUMBER;
  PROCEDURE halves;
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

  FUNCTION half(x NUMBER) RETURN NUMBER IS
  BEGIN
    RETURN x / 0;
  END half;

  PROCEDURE halves IS
    n NUMBER;
  BEGIN
    FOR r IN (SELECT half(id) h FROM orders) LOOP
      n := r.h;
    END LOOP;
  END halves;
END ord;
/
INSERT INTO orders VALUES (3, 300);
BEGIN
  ord.batch;
END;
/
SELECT ord.half(4) FROM dual;
INSERT INTO orders VALUES (1, 5);
BEGIN
  NULL;
  ord.halves;
END;
/
DECLARE
  x NUMBER;
BEGIN
  BEGIN
    INSERT INTO orders VALUES (4, 400);
  EXCEPTION
    WHEN OTHERS THEN NULL;
  END;
  SELECT 1 / 0 INTO x FROM dual;
END;
/
SELECT id, qty FROM orders;
