CREATE TABLE stock (item VARCHAR2(10), qty NUMBER(5));
INSERT INTO stock VALUES ('bolt', 5);
INSERT INTO stock VALUES ('bolt', 5);
INSERT INTO stock VALUES ('nut', 0);
INSERT INTO stock VALUES ('washer', 2);
COMMIT;
