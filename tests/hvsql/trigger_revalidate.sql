-- A trigger that DDL on its table left INVALID is compiled again when it
-- next fires: VALID from then on when it compiles (the key-filling trigger
-- still fills the key), INVALID with the statement refused when it does not.
CREATE SEQUENCE item_seq START WITH 100;
CREATE TABLE items (id NUMBER PRIMARY KEY, name VARCHAR2(20) NOT NULL, tag VARCHAR2(10));
CREATE OR REPLACE TRIGGER items_bi BEFORE INSERT ON items FOR EACH ROW
BEGIN IF :NEW.id IS NULL THEN SELECT item_seq.NEXTVAL INTO :NEW.id FROM dual; END IF; END;
/
CREATE OR REPLACE TRIGGER items_tag BEFORE INSERT ON items FOR EACH ROW
BEGIN :NEW.tag := UPPER(:NEW.tag); END;
/
ALTER TABLE items ADD (vendor VARCHAR2(10));
SELECT object_name, status FROM all_objects WHERE object_name LIKE 'ITEMS\_%' ESCAPE '\' ORDER BY 1;
INSERT INTO items (name, tag) VALUES ('pen', 'blue');
COMMIT;
SELECT object_name, status FROM all_objects WHERE object_name LIKE 'ITEMS\_%' ESCAPE '\' ORDER BY 1;
INSERT INTO items (name, tag) VALUES ('ink', 'red');
ALTER TABLE items DROP COLUMN tag;
-- The message names the trigger's owner, who is whoever runs this.
CREATE TABLE refusals (msg VARCHAR2(200));
DECLARE
  msg VARCHAR2(200);
BEGIN
  INSERT INTO items (name) VALUES ('cap');
EXCEPTION
  WHEN OTHERS THEN
    msg := REPLACE(SQLERRM, USER || '.', '');
    INSERT INTO refusals VALUES (msg);
END;
/
SELECT msg FROM refusals;
SELECT object_name, status FROM all_objects WHERE object_name LIKE 'ITEMS\_%' ESCAPE '\' ORDER BY 1;
SELECT id, name FROM items ORDER BY id;
