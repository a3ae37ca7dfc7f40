CREATE TABLE items (id NUMBER, label VARCHAR2(20));
INSERT INTO items VALUES (1, 'bolt');
INSERT INTO items VALUES (2, 'nut');
