-- dates: a DATE column compared with text in the default date format
SELECT emp_id FROM employees WHERE hired > '01-JAN-20';
-- dates: equality with text
SELECT emp_id FROM employees WHERE hired = '29-FEB-20';
-- dates: the text on the left, the column qualified
SELECT e.emp_id FROM employees e WHERE '01-JAN-20' <= e.hired AND '01-JAN-21' <> e.hired;
-- dates: BETWEEN two texts
SELECT emp_id FROM employees WHERE hired BETWEEN '01-JAN-19' AND '31-DEC-20';
-- dates: BETWEEN a text and TO_DATE
SELECT emp_id FROM employees WHERE hired NOT BETWEEN '01-JAN-19' AND TO_DATE('2020-12-31', 'YYYY-MM-DD');
-- dates: IN list of texts
SELECT emp_id FROM employees WHERE hired IN ('15-MAR-19', '04-JAN-21', '31-DEC-22');
-- dates: NOT IN list of texts
SELECT emp_id FROM employees WHERE hired NOT IN ('15-MAR-19', '04-JAN-21');
-- dates: date arithmetic compared with text
SELECT emp_id FROM employees WHERE hired + 30 > '01-JAN-21';
-- dates: text compared in a searched CASE
SELECT emp_id, CASE WHEN hired < '01-JAN-19' THEN 'early' ELSE 'late' END FROM employees WHERE hired IS NOT NULL;
-- dates: the current date compared with text
SELECT COUNT(*) FROM scratch WHERE SYSDATE > '01-JAN-20';
--peer: SELECT COUNT(*) FROM scratch WHERE CURRENT_DATE > '01-JAN-20';
-- dates: text that is no date is refused
SELECT emp_id FROM employees WHERE hired > 'soon';
-- dates: INSERT of text into a DATE column
INSERT INTO scratch VALUES (4, 'four', 4, '05-MAR-22');
SELECT k, TO_CHAR(d, 'YYYY-MM-DD') FROM scratch WHERE d = '05-MAR-22';
-- dates: UPDATE of a DATE column to text
UPDATE scratch SET d = '29-FEB-24', v = 'leap' WHERE k = 2;
SELECT k, v, TO_CHAR(d, 'YYYY-MM-DD') FROM scratch ORDER BY k;
-- dates: INSERT of text that is no date is refused
INSERT INTO scratch VALUES (5, 'five', 5, '31-FEB-22');
-- dates: concatenation of a DATE column
SELECT emp_id, 'hired ' || hired FROM employees WHERE emp_id IN (1, 5);
--peer: SELECT emp_id, 'hired ' || TO_CHAR(hired, 'DD-MON-YY') FROM employees WHERE emp_id IN (1, 5);
-- dates: concatenation of date arithmetic and of a date on the left
SELECT hired + 1 || ' and ' || TO_DATE('2024-03-01', 'YYYY-MM-DD') FROM employees WHERE emp_id = 5;
--peer: SELECT TO_CHAR(hired + 1, 'DD-MON-YY') || ' and ' || TO_CHAR(DATE '2024-03-01', 'DD-MON-YY') FROM employees WHERE emp_id = 5;
-- dates: TO_CHAR without a mask
SELECT TO_CHAR(hired) FROM employees WHERE emp_id = 7;
--peer: SELECT TO_CHAR(hired, 'DD-MON-YY') FROM employees WHERE emp_id = 7;
