-- Rows for the loop records, and stored procedures that change a counter,
-- one of them marking a savepoint of its own.
CREATE TABLE pets (id NUMBER(3), name VARCHAR2(10));
INSERT INTO pets VALUES (1, 'cat');
INSERT INTO pets VALUES (2, 'dog');
INSERT INTO pets VALUES (3, 'eel');
CREATE TABLE hits (n NUMBER);
INSERT INTO hits VALUES (0);
CREATE OR REPLACE PROCEDURE bump(p NUMBER) IS
BEGIN
  UPDATE hits SET n = n + p;
END;
/
CREATE OR REPLACE PROCEDURE bump_marked(p NUMBER) IS
BEGIN
  SAVEPOINT inside;
  UPDATE hits SET n = n + p;
END;
/
COMMIT;
