CREATE TABLE part (id NUMBER(4) PRIMARY KEY, name VARCHAR2(10), kind VARCHAR2(5));
INSERT INTO part VALUES (1, 'bolt', 'metal');
INSERT INTO part VALUES (2, 'gasket', 'soft');
INSERT INTO part VALUES (3, 'nut', 'metal');
COMMIT;
