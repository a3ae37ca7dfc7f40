CREATE TABLE accounts (code VARCHAR2(10), owner VARCHAR2(20), city VARCHAR2(20));
INSERT INTO accounts VALUES ('A1', 'acme', 'Oslo');
COMMIT;
CREATE TABLE items (code VARCHAR2(10), label VARCHAR2(20), place VARCHAR2(20));
INSERT INTO items VALUES ('I1', 'bolt', 'shelf');
COMMIT;
