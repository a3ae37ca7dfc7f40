-- Cases run on both databases (see run.py for the format and the rules):
-- a statement reads the rows as they stood when it began, whatever it
-- changes or adds on the way.

-- consistency: INSERT of a table's own rows copies each row once
INSERT INTO codes SELECT id + 100, code, amount FROM codes;
SELECT id, code, amount FROM codes ORDER BY id;
-- consistency: INSERT of a table's own rows through an index order
INSERT INTO employees (emp_id, last_name, salary) SELECT emp_id + 100, last_name, salary + 10000 FROM employees WHERE salary > 0 ORDER BY salary;
SELECT COUNT(*), SUM(salary) FROM employees;
-- consistency: UPDATE of the rows a subquery over the same table picks
UPDATE employees SET salary = salary * 2 WHERE emp_id IN (SELECT emp_id FROM employees WHERE salary < 5000);
SELECT emp_id, salary FROM employees ORDER BY emp_id;
-- consistency: UPDATE whose subquery reads values the UPDATE changes
UPDATE employees SET salary = (SELECT MAX(salary) FROM employees) WHERE salary < (SELECT AVG(salary) FROM employees);
SELECT emp_id, salary FROM employees ORDER BY emp_id;
-- consistency: UPDATE of an indexed key moves each row once
UPDATE scratch SET k = k + 10 WHERE k IN (SELECT k FROM scratch);
SELECT k, v FROM scratch ORDER BY k;
-- consistency: DELETE of the rows a subquery over the same table picks
DELETE FROM employees WHERE salary < (SELECT AVG(salary) FROM employees);
SELECT emp_id FROM employees ORDER BY emp_id;
