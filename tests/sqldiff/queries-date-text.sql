-- date text: a DATE column compared with a text column, also in IN (query) and BETWEEN [commits]
CREATE TABLE dtq_orders (id NUMBER, placed DATE, memo VARCHAR2(20));
--peer: CREATE TABLE dtq_orders (id NUMERIC, placed DATE, memo VARCHAR(20));
INSERT INTO dtq_orders VALUES (1, TO_DATE('2020-01-15', 'YYYY-MM-DD'), '15-JAN-20');
INSERT INTO dtq_orders VALUES (2, TO_DATE('2020-03-01', 'YYYY-MM-DD'), '01-FEB-20');
SELECT 'eq', id FROM dtq_orders WHERE placed = memo;
--peer: SELECT 'eq', id FROM dtq_orders WHERE placed = CAST(memo AS DATE);
SELECT 'lt', id FROM dtq_orders WHERE memo < placed;
--peer: SELECT 'lt', id FROM dtq_orders WHERE CAST(memo AS DATE) < placed;
SELECT 'in', id FROM dtq_orders WHERE placed IN (SELECT memo FROM dtq_orders);
--peer: SELECT 'in', id FROM dtq_orders WHERE placed IN (SELECT CAST(memo AS DATE) FROM dtq_orders);
SELECT 'nbtw', id FROM dtq_orders WHERE placed NOT BETWEEN memo AND memo ORDER BY id;
--peer: SELECT 'nbtw', id FROM dtq_orders WHERE placed NOT BETWEEN CAST(memo AS DATE) AND CAST(memo AS DATE) ORDER BY id;
-- date text: COALESCE, GREATEST and LEAST of a DATE and a text compare dates [commits]
CREATE TABLE dtq_ships (id NUMBER, placed DATE, shipped DATE);
--peer: CREATE TABLE dtq_ships (id NUMERIC, placed DATE, shipped DATE);
INSERT INTO dtq_ships VALUES (1, TO_DATE('2020-01-15', 'YYYY-MM-DD'), NULL);
SELECT COUNT(*) FROM dtq_ships WHERE COALESCE(shipped, placed) = '15-JAN-20';
SELECT TO_CHAR(GREATEST(placed, '01-JAN-21'), 'YYYY-MM-DD'), TO_CHAR(LEAST(placed, '01-JAN-21'), 'YYYY-MM-DD'), TO_CHAR(COALESCE(shipped, '01-JAN-19'), 'YYYY-MM-DD') FROM dtq_ships;
--peer: SELECT TO_CHAR(GREATEST(placed, '01-JAN-21'), 'YYYY-MM-DD'), TO_CHAR(LEAST(placed, '01-JAN-21'), 'YYYY-MM-DD'), TO_CHAR(COALESCE(shipped, '01-JAN-19'), 'YYYY-MM-DD') FROM dtq_ships;
