-- Row and statement triggers beside constraints (see run.py for the format and the rules).

-- triggers: a BEFORE INSERT row trigger fills a NOT NULL key from a sequence [commits]
CREATE SEQUENCE tq_seq;
CREATE TABLE tq_notes (id NUMBER PRIMARY KEY, body VARCHAR(40) NOT NULL);
--peer: CREATE TABLE tq_notes (id NUMERIC PRIMARY KEY, body VARCHAR(40) NOT NULL);
CREATE OR REPLACE TRIGGER tq_notes_id BEFORE INSERT ON tq_notes FOR EACH ROW
BEGIN
  IF :NEW.id IS NULL THEN
    SELECT tq_seq.NEXTVAL INTO :NEW.id FROM dual;
  END IF;
END;
/
--peer| CREATE FUNCTION tq_notes_id() RETURNS trigger LANGUAGE plpgsql AS $$
--peer| BEGIN IF NEW.id IS NULL THEN NEW.id := nextval('tq_seq'); END IF; RETURN NEW; END $$;
--peer| CREATE TRIGGER tq_notes_id BEFORE INSERT ON tq_notes FOR EACH ROW EXECUTE FUNCTION tq_notes_id();
INSERT INTO tq_notes (body) VALUES ('first');
INSERT INTO tq_notes (id, body) VALUES (10, 'given');
INSERT INTO tq_notes (body) VALUES ('second');
INSERT INTO tq_notes (body) VALUES (NULL);
INSERT INTO tq_notes (id, body) VALUES (10, 'again');
INSERT INTO tq_notes (body) SELECT 'copy of ' || body FROM tq_notes WHERE id < 10;
SELECT id, body FROM tq_notes ORDER BY id;
DROP TABLE tq_notes;
--peer: DROP TABLE tq_notes; DROP FUNCTION tq_notes_id();
DROP SEQUENCE tq_seq;
COMMIT;

-- triggers: NOT NULL, CHECK and keys check the row as BEFORE triggers left it; a refused row leaves nothing [commits]
CREATE TABLE tq_lines (id NUMBER PRIMARY KEY, qty NUMBER NOT NULL CHECK (qty > 0), note VARCHAR(20));
--peer: CREATE TABLE tq_lines (id NUMERIC PRIMARY KEY, qty NUMERIC NOT NULL CHECK (qty > 0), note VARCHAR(20));
CREATE TABLE tq_log (what VARCHAR(40));
CREATE TRIGGER tq_lines_fix BEFORE INSERT OR UPDATE ON tq_lines FOR EACH ROW
BEGIN
  INSERT INTO tq_log VALUES ('saw ' || :NEW.id || ' ' || :NEW.note);
  IF :NEW.qty IS NULL THEN :NEW.qty := 1; END IF;
  IF :NEW.note = 'neg' THEN :NEW.qty := -1; END IF;
  IF :NEW.note = 'dup' THEN :NEW.id := 1; END IF;
END;
/
--peer| CREATE FUNCTION tq_lines_fix() RETURNS trigger LANGUAGE plpgsql AS $$
--peer| BEGIN
--peer|   INSERT INTO tq_log VALUES ('saw ' || NEW.id || ' ' || NEW.note);
--peer|   IF NEW.qty IS NULL THEN NEW.qty := 1; END IF;
--peer|   IF NEW.note = 'neg' THEN NEW.qty := -1; END IF;
--peer|   IF NEW.note = 'dup' THEN NEW.id := 1; END IF;
--peer|   RETURN NEW;
--peer| END $$;
--peer| CREATE TRIGGER tq_lines_fix BEFORE INSERT OR UPDATE ON tq_lines FOR EACH ROW EXECUTE FUNCTION tq_lines_fix();
INSERT INTO tq_lines (id, note) VALUES (1, 'defaulted');
INSERT INTO tq_lines (id, qty, note) VALUES (2, 5, 'neg');
INSERT INTO tq_lines (id, qty, note) VALUES (3, 5, 'dup');
INSERT INTO tq_lines (id, qty, note) VALUES (4, 7, 'kept');
UPDATE tq_lines SET qty = NULL WHERE id = 4;
UPDATE tq_lines SET note = 'neg' WHERE id = 1;
UPDATE tq_lines SET qty = qty + 1;
SELECT id, qty, note FROM tq_lines ORDER BY id;
SELECT what FROM tq_log ORDER BY what;
DROP TABLE tq_lines;
--peer: DROP TABLE tq_lines; DROP FUNCTION tq_lines_fix();
DROP TABLE tq_log;
COMMIT;

-- triggers: after a refused INSERT the next UPDATE row trigger reads the updated row [commits]
CREATE TABLE tq_stock (id NUMBER PRIMARY KEY, qty NUMBER);
--peer: CREATE TABLE tq_stock (id NUMERIC PRIMARY KEY, qty NUMERIC);
CREATE TABLE tq_orders (id NUMBER PRIMARY KEY, sid NUMBER, qty NUMBER CHECK (qty > 0), price NUMBER);
--peer: CREATE TABLE tq_orders (id NUMERIC PRIMARY KEY, sid NUMERIC, qty NUMERIC CHECK (qty > 0), price NUMERIC);
INSERT INTO tq_stock VALUES (1, 100);
INSERT INTO tq_orders VALUES (1, 1, 10, 5);
CREATE TRIGGER tq_orders_price BEFORE INSERT ON tq_orders FOR EACH ROW
BEGIN
  :NEW.price := 1;
END;
/
--peer| CREATE FUNCTION tq_orders_price() RETURNS trigger LANGUAGE plpgsql AS $$
--peer| BEGIN NEW.price := 1; RETURN NEW; END $$;
--peer| CREATE TRIGGER tq_orders_price BEFORE INSERT ON tq_orders FOR EACH ROW EXECUTE FUNCTION tq_orders_price();
CREATE TRIGGER tq_orders_book AFTER UPDATE ON tq_orders FOR EACH ROW
BEGIN
  UPDATE tq_stock SET qty = qty + :OLD.qty - :NEW.qty WHERE id = :NEW.sid;
END;
/
--peer| CREATE FUNCTION tq_orders_book() RETURNS trigger LANGUAGE plpgsql AS $$
--peer| BEGIN UPDATE tq_stock SET qty = qty + OLD.qty - NEW.qty WHERE id = NEW.sid; RETURN NULL; END $$;
--peer| CREATE TRIGGER tq_orders_book AFTER UPDATE ON tq_orders FOR EACH ROW EXECUTE FUNCTION tq_orders_book();
UPDATE tq_orders SET qty = 6 WHERE id = 1;
INSERT INTO tq_orders (id, sid, qty) VALUES (2, 1, -3);
INSERT INTO tq_orders (id, sid, qty) VALUES (1, 1, 2);
INSERT INTO tq_orders (id, sid, qty) VALUES (3, 1, 4);
UPDATE tq_orders SET qty = 5 WHERE id = 1;
UPDATE tq_orders SET qty = qty + 1;
SELECT 'stock', qty FROM tq_stock
UNION ALL SELECT 'order ' || id, qty * 100 + price FROM tq_orders ORDER BY 1;
DROP TABLE tq_orders;
--peer: DROP TABLE tq_orders; DROP FUNCTION tq_orders_price(); DROP FUNCTION tq_orders_book();
DROP TABLE tq_stock;
COMMIT;

-- triggers: statement triggers around row triggers; AFTER row triggers see the row as written [commits]
CREATE SEQUENCE tq_step;
CREATE TABLE tq_items (id NUMBER PRIMARY KEY, label VARCHAR(10) NOT NULL);
--peer: CREATE TABLE tq_items (id NUMERIC PRIMARY KEY, label VARCHAR(10) NOT NULL);
CREATE TABLE tq_trace (n NUMBER, what VARCHAR(40));
--peer: CREATE TABLE tq_trace (n NUMERIC, what VARCHAR(40));
CREATE TRIGGER tq_items_bs BEFORE INSERT OR UPDATE ON tq_items
BEGIN
  INSERT INTO tq_trace VALUES (tq_step.NEXTVAL, 'before statement');
END;
/
--peer| CREATE FUNCTION tq_items_bs() RETURNS trigger LANGUAGE plpgsql AS $$
--peer| BEGIN INSERT INTO tq_trace VALUES (nextval('tq_step'), 'before statement'); RETURN NULL; END $$;
--peer| CREATE TRIGGER tq_items_bs BEFORE INSERT OR UPDATE ON tq_items FOR EACH STATEMENT EXECUTE FUNCTION tq_items_bs();
CREATE TRIGGER tq_items_br BEFORE INSERT OR UPDATE ON tq_items FOR EACH ROW
BEGIN
  :NEW.label := UPPER(NVL(:NEW.label, 'none'));
  INSERT INTO tq_trace VALUES (tq_step.NEXTVAL, 'before row ' || :NEW.id);
END;
/
--peer| CREATE FUNCTION tq_items_br() RETURNS trigger LANGUAGE plpgsql AS $$
--peer| BEGIN
--peer|   NEW.label := UPPER(COALESCE(NEW.label, 'none'));
--peer|   INSERT INTO tq_trace VALUES (nextval('tq_step'), 'before row ' || NEW.id);
--peer|   RETURN NEW;
--peer| END $$;
--peer| CREATE TRIGGER tq_items_br BEFORE INSERT OR UPDATE ON tq_items FOR EACH ROW EXECUTE FUNCTION tq_items_br();
CREATE TRIGGER tq_items_ar AFTER INSERT OR UPDATE ON tq_items FOR EACH ROW
BEGIN
  INSERT INTO tq_trace VALUES (tq_step.NEXTVAL, 'after row ' || :OLD.label || ' ' || :NEW.id || ' ' || :NEW.label);
END;
/
--peer| CREATE FUNCTION tq_items_ar() RETURNS trigger LANGUAGE plpgsql AS $$
--peer| BEGIN
--peer|   IF TG_OP = 'INSERT' THEN
--peer|     INSERT INTO tq_trace VALUES (nextval('tq_step'), 'after row  ' || NEW.id || ' ' || NEW.label);
--peer|   ELSE
--peer|     INSERT INTO tq_trace VALUES (nextval('tq_step'), 'after row ' || OLD.label || ' ' || NEW.id || ' ' || NEW.label);
--peer|   END IF;
--peer|   RETURN NULL;
--peer| END $$;
--peer| CREATE TRIGGER tq_items_ar AFTER INSERT OR UPDATE ON tq_items FOR EACH ROW EXECUTE FUNCTION tq_items_ar();
CREATE TRIGGER tq_items_as AFTER INSERT OR UPDATE ON tq_items
BEGIN
  INSERT INTO tq_trace VALUES (tq_step.NEXTVAL, 'after statement');
END;
/
--peer| CREATE FUNCTION tq_items_as() RETURNS trigger LANGUAGE plpgsql AS $$
--peer| BEGIN INSERT INTO tq_trace VALUES (nextval('tq_step'), 'after statement'); RETURN NULL; END $$;
--peer| CREATE TRIGGER tq_items_as AFTER INSERT OR UPDATE ON tq_items FOR EACH STATEMENT EXECUTE FUNCTION tq_items_as();
INSERT INTO tq_items (id, label) VALUES (1, 'desk');
INSERT INTO tq_items (id) VALUES (2);
UPDATE tq_items SET label = NULL WHERE id = 1;
INSERT INTO tq_items (id, label) VALUES (1, 'chair');
SELECT id, label FROM tq_items ORDER BY id;
SELECT n, what FROM tq_trace ORDER BY n;
DROP TABLE tq_items;
--peer: DROP TABLE tq_items; DROP FUNCTION tq_items_bs(); DROP FUNCTION tq_items_br(); DROP FUNCTION tq_items_ar(); DROP FUNCTION tq_items_as();
DROP TABLE tq_trace;
DROP SEQUENCE tq_step;
COMMIT;
