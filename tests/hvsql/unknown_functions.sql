CREATE TABLE stock (id NUMBER);
INSERT INTO stock VALUES (1);
CREATE PACKAGE stock_api IS FUNCTION on_hand(n NUMBER) RETURN NUMBER; END stock_api;
/
CREATE PACKAGE BODY stock_api IS FUNCTION on_hand(n NUMBER) RETURN NUMBER IS BEGIN RETURN n + 1; END; END stock_api;
/
SELECT nosuchfn(1) FROM dual;
SELECT UPPER(nosuchfn(id)) FROM stock;
SELECT nosuchpkg.fn(1) FROM dual;
SELECT root.nosuchpkg.fn(1) FROM stock;
SELECT id FROM stock WHERE nosuchpkg.fn(id) = 1;
SELECT stock_api.on_hand(id), root.stock_api.on_hand(2) FROM stock;
SELECT s.id FROM stock s, stock t WHERE t.id(+) = s.id;
