-- Cases run on both databases (see run.py for the format and the rules).

-- filter: equality on text is case-sensitive
SELECT emp_id FROM employees WHERE last_name = 'Smith';
-- filter: upper folds for a case-blind match
SELECT emp_id FROM employees WHERE UPPER(last_name) = 'SMITH';
-- filter: comparison with NULL finds nothing
SELECT emp_id FROM employees WHERE commission = NULL;
-- filter: IS NULL
SELECT emp_id FROM employees WHERE commission IS NULL;
-- filter: IS NOT NULL
SELECT emp_id FROM employees WHERE commission IS NOT NULL;
-- filter: inequality skips NULLs
SELECT emp_id FROM employees WHERE dept_id <> 10;
-- filter: != skips NULLs
SELECT emp_id FROM employees WHERE dept_id != 20;
-- filter: NOT of a comparison with NULL
SELECT emp_id FROM employees WHERE NOT (salary > 4000);
-- filter: OR with unknown
SELECT emp_id FROM employees WHERE salary > 5000 OR commission > 0.1;
-- filter: AND with unknown
SELECT emp_id FROM employees WHERE salary > 3000 AND commission < 0.2;
-- filter: NOT of OR with unknown
SELECT emp_id FROM employees WHERE NOT (salary > 5000 OR commission > 0.1);
-- filter: numbers compare by value
SELECT emp_id FROM employees WHERE salary = 4100.5;
-- filter: number against a text of digits
SELECT emp_id FROM employees WHERE salary > 7000;
-- filter: number range with a decimal bound
SELECT emp_id FROM employees WHERE salary >= 3900.00 AND salary < 4100.51;
-- filter: column against column
SELECT emp_id FROM employees WHERE emp_id < manager_id;
-- filter: negative literal
SELECT k FROM scratch WHERE n < -1;
-- filter: text ordering comparison
SELECT emp_id FROM employees WHERE last_name < 'Jones';
-- filter: text compares by bytes (upper before lower)
SELECT emp_id FROM employees WHERE last_name > 'Z';
-- filter: COALESCE in a predicate
SELECT emp_id FROM employees WHERE COALESCE(commission, 0) = 0;
-- filter: NULLIF
SELECT emp_id, NULLIF(dept_id, 10) FROM employees;

-- in: list
SELECT emp_id FROM employees WHERE dept_id IN (10, 30);
-- in: NOT IN list
SELECT emp_id FROM employees WHERE dept_id NOT IN (10, 30);
-- in: NOT IN list holding NULL finds nothing
SELECT emp_id FROM employees WHERE dept_id NOT IN (10, NULL);
-- in: IN list holding NULL still finds matches
SELECT emp_id FROM employees WHERE dept_id IN (10, NULL);
-- in: text list is case-sensitive
SELECT dept_id FROM departments WHERE name IN ('Sales', 'research');
-- in: subquery
SELECT emp_id FROM employees WHERE dept_id IN (SELECT dept_id FROM departments WHERE city = 'Denver');
-- in: NOT IN subquery without NULLs
SELECT dept_id FROM departments WHERE dept_id NOT IN (SELECT dept_id FROM employees WHERE dept_id IS NOT NULL);
-- in: NOT IN subquery with a NULL finds nothing
SELECT dept_id FROM departments WHERE dept_id NOT IN (SELECT dept_id FROM employees);
-- in: NOT IN subquery of projects with a NULL
SELECT emp_id FROM employees WHERE dept_id NOT IN (SELECT dept_id FROM projects);
-- in: IN over two columns' values
SELECT proj_id FROM projects WHERE lead_id IN (SELECT emp_id FROM employees WHERE salary > 5000);
-- in: number list against decimals
SELECT emp_id FROM employees WHERE salary IN (3900, 4100.50);

-- between: inclusive bounds
SELECT emp_id FROM employees WHERE salary BETWEEN 3900 AND 5200;
-- between: NOT BETWEEN skips NULLs
SELECT emp_id FROM employees WHERE salary NOT BETWEEN 3900 AND 5200;
-- between: reversed bounds find nothing
SELECT emp_id FROM employees WHERE salary BETWEEN 5200 AND 3900;
-- between: text bounds
SELECT emp_id FROM employees WHERE last_name BETWEEN 'B' AND 'K';
-- between: NULL bound
SELECT emp_id FROM employees WHERE salary BETWEEN NULL AND 5000;
-- between: dates
SELECT emp_id FROM employees WHERE hired BETWEEN TO_DATE('2019-01-01', 'YYYY-MM-DD') AND TO_DATE('2020-12-31', 'YYYY-MM-DD');

-- like: prefix
SELECT emp_id FROM employees WHERE last_name LIKE 'Sm%';
-- like: is case-sensitive
SELECT emp_id FROM employees WHERE last_name LIKE 'sm%';
-- like: upper pattern misses mixed case
SELECT dept_id FROM departments WHERE name LIKE 'SALES';
-- like: single character wildcard
SELECT emp_id FROM employees WHERE first_name LIKE '_ve';
-- like: NOT LIKE skips NULLs
SELECT emp_id FROM employees WHERE email NOT LIKE '%example.com';
-- like: ESCAPE for an underscore
SELECT dept_id FROM departments WHERE name LIKE '%\_%' ESCAPE '\';
-- like: ESCAPE for a percent
SELECT emp_id FROM employees WHERE email LIKE '%\%%' ESCAPE '\';
-- like: another escape character
SELECT proj_id FROM projects WHERE title LIKE '50!%%' ESCAPE '!';
-- like: underscore unescaped matches any character
SELECT emp_id FROM employees WHERE email LIKE 'eve_b%';
-- like: pattern from a column
SELECT e.emp_id FROM employees e, departments d WHERE d.dept_id = 10 AND UPPER(e.last_name) LIKE UPPER(SUBSTR(d.name, 1, 1)) || '%';
-- like: whole value, no wildcard
SELECT emp_id FROM employees WHERE first_name LIKE 'Bob';
-- like: upper on both sides
SELECT dept_id FROM departments WHERE UPPER(name) LIKE 'SALES';
-- like: case of lower letters in pattern
SELECT proj_id FROM projects WHERE title LIKE 'a%';

-- case: searched
SELECT emp_id, CASE WHEN salary >= 6000 THEN 'high' WHEN salary >= 4000 THEN 'mid' ELSE 'low' END FROM employees;
-- case: simple
SELECT dept_id, CASE dept_id WHEN 10 THEN 'ten' WHEN 20 THEN 'twenty' END FROM departments;
-- case: NULL never matches a simple CASE
SELECT emp_id, CASE commission WHEN NULL THEN 'none' ELSE 'some' END FROM employees;
-- case: without ELSE gives NULL
SELECT emp_id, CASE WHEN dept_id = 10 THEN 1 END FROM employees;
-- case: in a sum
SELECT SUM(CASE WHEN dept_id = 20 THEN 1 ELSE 0 END) FROM employees;
-- case: in ORDER BY
SELECT emp_id FROM employees ORDER BY CASE WHEN dept_id = 30 THEN 0 ELSE 1 END, emp_id;
-- case: nested
SELECT emp_id, CASE WHEN dept_id IS NULL THEN 'none' ELSE CASE WHEN dept_id > 20 THEN 'late' ELSE 'early' END END FROM employees;
-- case: in a WHERE
SELECT emp_id FROM employees WHERE CASE WHEN commission IS NULL THEN 0 ELSE commission END > 0.1;

-- join: inner with ON
SELECT e.emp_id, d.name FROM employees e JOIN departments d ON d.dept_id = e.dept_id;
-- join: inner with INNER keyword
SELECT e.emp_id, d.city FROM employees e INNER JOIN departments d ON e.dept_id = d.dept_id WHERE d.city = 'Denver';
-- join: comma join with WHERE
SELECT e.emp_id, d.name FROM employees e, departments d WHERE e.dept_id = d.dept_id AND d.budget > 100000;
-- join: left outer keeps employees without department
SELECT e.emp_id, d.name FROM employees e LEFT JOIN departments d ON d.dept_id = e.dept_id;
-- join: LEFT OUTER JOIN spelled out
SELECT d.dept_id, e.emp_id FROM departments d LEFT OUTER JOIN employees e ON e.dept_id = d.dept_id;
-- join: right outer
SELECT e.emp_id, d.dept_id FROM employees e RIGHT JOIN departments d ON d.dept_id = e.dept_id;
-- join: full outer
SELECT e.emp_id, d.dept_id FROM employees e FULL OUTER JOIN departments d ON d.dept_id = e.dept_id;
-- join: full outer of projects and departments
SELECT p.proj_id, d.dept_id FROM projects p FULL JOIN departments d ON d.dept_id = p.dept_id;
-- join: cross
SELECT d.dept_id, s.k FROM departments d CROSS JOIN scratch s WHERE d.dept_id < 30;
-- join: USING
SELECT dept_id, e.emp_id FROM employees e JOIN departments d USING (dept_id);
-- join: self join for managers
SELECT e.emp_id, m.last_name FROM employees e JOIN employees m ON m.emp_id = e.manager_id;
-- join: self left join
SELECT e.emp_id, m.emp_id FROM employees e LEFT JOIN employees m ON m.emp_id = e.manager_id;
-- join: three tables
SELECT p.title, d.name, e.last_name FROM projects p JOIN departments d ON d.dept_id = p.dept_id JOIN employees e ON e.emp_id = p.lead_id;
-- join: left join with a filter in ON
SELECT d.dept_id, e.emp_id FROM departments d LEFT JOIN employees e ON e.dept_id = d.dept_id AND e.salary > 5000;
-- join: left join with a filter in WHERE
SELECT d.dept_id, e.emp_id FROM departments d LEFT JOIN employees e ON e.dept_id = d.dept_id WHERE e.salary > 5000;
-- join: anti join through left join
SELECT d.dept_id FROM departments d LEFT JOIN employees e ON e.dept_id = d.dept_id WHERE e.emp_id IS NULL;
-- join: non-equi join
SELECT e.emp_id, s.k FROM employees e JOIN scratch s ON e.emp_id <= s.k;
-- join: NATURAL join
SELECT proj_id, dept_id FROM projects NATURAL JOIN departments;
-- join: join on NULL keys finds nothing
SELECT p.proj_id FROM projects p JOIN employees e ON e.dept_id = p.dept_id WHERE p.dept_id IS NULL;
-- join: derived table
SELECT d.name, x.n FROM departments d JOIN (SELECT dept_id, COUNT(*) n FROM employees GROUP BY dept_id) x ON x.dept_id = d.dept_id;
-- join: left join counts
SELECT d.dept_id, COUNT(e.emp_id) FROM departments d LEFT JOIN employees e ON e.dept_id = d.dept_id GROUP BY d.dept_id;

-- group: count by department with a NULL group
SELECT dept_id, COUNT(*) FROM employees GROUP BY dept_id;
-- group: COUNT of a column skips NULLs
SELECT COUNT(*), COUNT(commission), COUNT(salary) FROM employees;
-- group: COUNT DISTINCT
SELECT COUNT(DISTINCT salary), COUNT(DISTINCT dept_id) FROM employees;
-- group: SUM and AVG skip NULLs
SELECT SUM(salary), AVG(salary) FROM employees;
-- group: AVG per group
SELECT dept_id, AVG(salary) FROM employees GROUP BY dept_id;
-- group: MIN and MAX of numbers
SELECT MIN(salary), MAX(salary) FROM employees;
-- group: MIN and MAX of texts
SELECT MIN(last_name), MAX(last_name) FROM employees;
-- group: MIN and MAX of dates
SELECT TO_CHAR(MIN(hired), 'YYYY-MM-DD'), TO_CHAR(MAX(hired), 'YYYY-MM-DD') FROM employees;
-- group: aggregates over no rows
SELECT COUNT(*), SUM(salary), MAX(salary), AVG(salary) FROM employees WHERE 1 = 0;
-- group: grouped aggregates over no rows
SELECT dept_id, COUNT(*) FROM employees WHERE 1 = 0 GROUP BY dept_id;
-- group: HAVING
SELECT dept_id, COUNT(*) FROM employees GROUP BY dept_id HAVING COUNT(*) > 1;
-- group: HAVING on a sum
SELECT dept_id, SUM(salary) FROM employees GROUP BY dept_id HAVING SUM(salary) > 9000;
-- group: HAVING without GROUP BY
SELECT COUNT(*) FROM employees HAVING COUNT(*) > 5;
-- group: HAVING without GROUP BY, false
SELECT COUNT(*) FROM employees HAVING COUNT(*) > 50;
-- group: HAVING without GROUP BY on a sum
SELECT SUM(salary) FROM employees HAVING SUM(salary) > 0;
-- group: by two columns
SELECT dept_id, salary, COUNT(*) FROM employees GROUP BY dept_id, salary;
-- group: by an expression
SELECT UPPER(last_name), COUNT(*) FROM employees GROUP BY UPPER(last_name);
-- group: sum of an expression
SELECT dept_id, SUM(salary * 12) FROM employees GROUP BY dept_id;
-- group: sum of decimals is exact
SELECT SUM(commission) FROM employees;
-- group: sum of money-like values
SELECT SUM(cost) FROM projects;
-- group: avg of decimals
SELECT AVG(commission) FROM employees;
-- group: count of a group with only NULLs
SELECT dept_id, COUNT(commission) FROM employees GROUP BY dept_id;
-- group: max of a group with only NULLs
SELECT dept_id, MAX(commission) FROM employees GROUP BY dept_id;
-- group: ordered by an aggregate
SELECT dept_id, COUNT(*) FROM employees GROUP BY dept_id ORDER BY COUNT(*) DESC, dept_id;
-- group: ordered by an aggregate's alias
SELECT dept_id, SUM(salary) total FROM employees GROUP BY dept_id ORDER BY total, dept_id;
-- group: DISTINCT inside SUM
SELECT SUM(DISTINCT salary) FROM employees;

-- order: NULLs last ascending
SELECT emp_id, commission FROM employees ORDER BY commission, emp_id;
-- order: NULLs first descending
SELECT emp_id, commission FROM employees ORDER BY commission DESC, emp_id;
-- order: NULLS FIRST ascending
SELECT emp_id, commission FROM employees ORDER BY commission NULLS FIRST, emp_id;
-- order: NULLS LAST descending
SELECT emp_id, commission FROM employees ORDER BY commission DESC NULLS LAST, emp_id;
-- order: NULL text last
SELECT emp_id FROM employees ORDER BY first_name, emp_id;
-- order: NULL text first descending
SELECT emp_id FROM employees ORDER BY email DESC, emp_id;
-- order: NULL dates last
SELECT emp_id FROM employees ORDER BY hired, emp_id;
-- order: NULL group keys last
SELECT dept_id, COUNT(*) FROM employees GROUP BY dept_id ORDER BY dept_id;
-- order: NULL group keys first descending
SELECT dept_id, COUNT(*) FROM employees GROUP BY dept_id ORDER BY dept_id DESC;
-- order: by position
SELECT last_name, emp_id FROM employees ORDER BY 1, 2;
-- order: by alias
SELECT emp_id, salary * 2 AS double_pay FROM employees ORDER BY double_pay, emp_id;
-- order: by an expression with NULLs
SELECT emp_id FROM employees ORDER BY salary * 2 DESC, emp_id;
-- order: by an expression, NULLs last ascending
SELECT emp_id FROM employees ORDER BY salary + 1, emp_id;
-- order: numbers by value
SELECT salary FROM employees WHERE salary IS NOT NULL ORDER BY salary;
-- order: texts by bytes
SELECT last_name, emp_id FROM employees ORDER BY last_name, emp_id;
-- order: mixed directions
SELECT emp_id FROM employees ORDER BY dept_id DESC, salary ASC, emp_id;
-- order: DISTINCT with NULL
SELECT DISTINCT dept_id FROM employees ORDER BY dept_id;
-- order: DISTINCT with NULL descending
SELECT DISTINCT commission FROM employees ORDER BY commission DESC;
-- order: union ordered with NULL
SELECT dept_id FROM employees UNION SELECT dept_id FROM projects ORDER BY 1;
-- order: union ordered descending with NULL
SELECT dept_id FROM employees UNION SELECT dept_id FROM projects ORDER BY 1 DESC;
-- order: by a column not selected
SELECT emp_id FROM employees ORDER BY salary DESC NULLS LAST, emp_id;
-- order: subquery in FROM ordered outside
SELECT x.c FROM (SELECT commission c FROM employees) x ORDER BY x.c;
-- order: by upper
SELECT emp_id FROM employees ORDER BY UPPER(last_name), emp_id;
-- order: by a CASE with NULL
SELECT emp_id FROM employees ORDER BY CASE WHEN salary > 5000 THEN salary END, emp_id;

-- distinct: removes duplicates
SELECT DISTINCT salary FROM employees;
-- distinct: keeps one NULL
SELECT DISTINCT commission FROM employees;
-- distinct: over two columns
SELECT DISTINCT dept_id, salary FROM employees;
-- distinct: texts differing in case stay apart
SELECT DISTINCT last_name FROM employees;
-- distinct: numbers equal by value
SELECT DISTINCT n FROM scratch;

-- window: ROW_NUMBER
SELECT emp_id, ROW_NUMBER() OVER (ORDER BY salary DESC NULLS LAST, emp_id) FROM employees;
-- window: RANK with ties
SELECT emp_id, RANK() OVER (ORDER BY salary) FROM employees WHERE salary IS NOT NULL;
-- window: DENSE_RANK
SELECT emp_id, DENSE_RANK() OVER (ORDER BY salary) FROM employees WHERE salary IS NOT NULL;
-- window: partitioned row number
SELECT emp_id, ROW_NUMBER() OVER (PARTITION BY dept_id ORDER BY emp_id) FROM employees;
-- window: COUNT over partition
SELECT emp_id, COUNT(*) OVER (PARTITION BY dept_id) FROM employees;
-- window: SUM over partition
SELECT emp_id, SUM(salary) OVER (PARTITION BY dept_id) FROM employees;
-- window: running SUM
SELECT emp_id, SUM(salary) OVER (ORDER BY emp_id) FROM employees;
-- window: SUM over everything
SELECT emp_id, SUM(salary) OVER () FROM employees;
-- window: AVG over partition
SELECT emp_id, AVG(salary) OVER (PARTITION BY dept_id) FROM employees;
-- window: running AVG
SELECT emp_id, AVG(salary) OVER (ORDER BY emp_id) FROM employees;
-- window: MAX over partition
SELECT emp_id, MAX(salary) OVER (PARTITION BY dept_id) FROM employees;
-- window: LAG
SELECT emp_id, LAG(salary) OVER (ORDER BY emp_id) FROM employees;
-- window: LEAD with default
SELECT emp_id, LEAD(emp_id, 1, 0) OVER (ORDER BY emp_id) FROM employees;
-- window: NULL order in window ORDER BY
SELECT emp_id, ROW_NUMBER() OVER (ORDER BY commission, emp_id) FROM employees;
-- window: NULL order descending in window ORDER BY
SELECT emp_id, ROW_NUMBER() OVER (ORDER BY commission DESC, emp_id) FROM employees;
-- window: SUM with frame
SELECT emp_id, SUM(salary) OVER (ORDER BY emp_id ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM employees;
-- window: rank within department
SELECT emp_id, RANK() OVER (PARTITION BY dept_id ORDER BY salary DESC) FROM employees WHERE salary IS NOT NULL;
-- window: share of a department's pay
SELECT emp_id, ROUND(salary * 100 / SUM(salary) OVER (PARTITION BY dept_id), 2) FROM employees WHERE salary IS NOT NULL;

-- set: UNION removes duplicates
SELECT dept_id FROM employees UNION SELECT dept_id FROM departments;
-- set: UNION ALL keeps duplicates
SELECT dept_id FROM employees UNION ALL SELECT dept_id FROM projects;
-- set: INTERSECT
SELECT dept_id FROM employees INTERSECT SELECT dept_id FROM projects;
-- set: EXCEPT
SELECT dept_id FROM departments EXCEPT SELECT dept_id FROM employees;
-- set: EXCEPT with NULLs on both sides
SELECT dept_id FROM employees EXCEPT SELECT dept_id FROM projects;
-- set: INTERSECT keeps NULL
SELECT commission FROM employees INTERSECT SELECT n FROM scratch WHERE n IS NULL;
-- set: UNION of texts differing in case
SELECT name FROM departments UNION SELECT title FROM projects;
-- set: parenthesised left operand
(SELECT dept_id FROM employees) UNION SELECT dept_id FROM projects;
-- set: parenthesised both operands
(SELECT dept_id FROM departments WHERE dept_id < 30) UNION ALL (SELECT dept_id FROM projects WHERE dept_id > 10);
-- set: parenthesised right operand
SELECT dept_id FROM departments INTERSECT (SELECT dept_id FROM employees);
-- set: parenthesised operand with ORDER BY outside
(SELECT emp_id FROM employees WHERE dept_id = 10) UNION (SELECT lead_id FROM projects) ORDER BY 1;
-- set: three UNIONs
SELECT 1 FROM scratch WHERE k = 1 UNION SELECT 2 FROM scratch WHERE k = 1 UNION SELECT 1 FROM scratch WHERE k = 2;
-- set: UNION ALL then UNION
SELECT k FROM scratch UNION ALL SELECT k FROM scratch UNION SELECT 9 FROM scratch;
-- set: union of numbers equal by value
SELECT n FROM scratch UNION SELECT 1.5 FROM scratch;
-- set: count of a union
SELECT COUNT(*) FROM (SELECT dept_id FROM employees UNION SELECT dept_id FROM projects) u;
-- set: INTERSECT then UNION ALL, left to right
SELECT dept_id FROM departments INTERSECT SELECT dept_id FROM employees UNION ALL SELECT 99 FROM scratch WHERE k = 1;
-- set: UNION then INTERSECT [known: set operators evaluate left to right here, INTERSECT binds first there]
SELECT 1 FROM scratch WHERE k = 1 UNION SELECT 2 FROM scratch WHERE k = 1 INTERSECT SELECT 2 FROM scratch WHERE k = 1;
-- set: MINUS [known: MINUS is our dialect's EXCEPT]
SELECT dept_id FROM departments MINUS SELECT dept_id FROM employees;

-- subquery: scalar in the select list
SELECT d.dept_id, (SELECT COUNT(*) FROM employees e WHERE e.dept_id = d.dept_id) FROM departments d;
-- subquery: scalar returning no row is NULL
SELECT d.dept_id, (SELECT MAX(e.emp_id) FROM employees e WHERE e.dept_id = d.dept_id AND e.salary > 9000) FROM departments d;
-- subquery: scalar returning more than one row is an error
SELECT (SELECT emp_id FROM employees WHERE dept_id = 10) FROM scratch WHERE k = 1;
-- subquery: scalar in WHERE returning more than one row is an error
SELECT emp_id FROM employees WHERE salary = (SELECT salary FROM employees WHERE dept_id = 30);
-- subquery: scalar in WHERE returning one row
SELECT emp_id FROM employees WHERE salary = (SELECT MAX(salary) FROM employees);
-- subquery: scalar returning no row in WHERE
SELECT emp_id FROM employees WHERE salary = (SELECT salary FROM employees WHERE emp_id = 999);
-- subquery: correlated above the department's average
SELECT e.emp_id FROM employees e WHERE e.salary > (SELECT AVG(x.salary) FROM employees x WHERE x.dept_id = e.dept_id);
-- subquery: EXISTS
SELECT d.dept_id FROM departments d WHERE EXISTS (SELECT 1 FROM employees e WHERE e.dept_id = d.dept_id);
-- subquery: NOT EXISTS
SELECT d.dept_id FROM departments d WHERE NOT EXISTS (SELECT 1 FROM employees e WHERE e.dept_id = d.dept_id);
-- subquery: NOT EXISTS is not fooled by NULLs
SELECT p.proj_id FROM projects p WHERE NOT EXISTS (SELECT 1 FROM departments d WHERE d.dept_id = p.dept_id);
-- subquery: > ALL
SELECT emp_id FROM employees WHERE salary > ALL (SELECT salary FROM employees WHERE dept_id = 10);
-- subquery: > ALL with a NULL in the subquery finds nothing
SELECT emp_id FROM employees WHERE salary > ALL (SELECT salary FROM employees WHERE dept_id = 20);
-- subquery: > ALL over no rows is true
SELECT emp_id FROM employees WHERE salary > ALL (SELECT salary FROM employees WHERE dept_id = 77);
-- subquery: = ANY
SELECT emp_id FROM employees WHERE salary = ANY (SELECT salary FROM employees WHERE dept_id = 30);
-- subquery: < ANY
SELECT emp_id FROM employees WHERE salary < ANY (SELECT salary FROM employees WHERE dept_id = 10);
-- subquery: = SOME
SELECT dept_id FROM departments WHERE dept_id = SOME (SELECT dept_id FROM projects);
-- subquery: <> ALL with a NULL finds nothing
SELECT dept_id FROM departments WHERE dept_id <> ALL (SELECT dept_id FROM projects);
-- subquery: <> ALL without NULLs
SELECT dept_id FROM departments WHERE dept_id <> ALL (SELECT dept_id FROM projects WHERE dept_id IS NOT NULL);
-- subquery: >= ANY over no rows is false
SELECT emp_id FROM employees WHERE salary >= ANY (SELECT salary FROM employees WHERE dept_id = 77);
-- subquery: <= ALL finds the smallest
SELECT emp_id FROM employees WHERE salary <= ALL (SELECT salary FROM employees WHERE salary IS NOT NULL);
-- subquery: derived table with aggregates
SELECT MAX(n) FROM (SELECT dept_id, COUNT(*) n FROM employees GROUP BY dept_id) t;
-- subquery: nested IN
SELECT emp_id FROM employees WHERE dept_id IN (SELECT dept_id FROM departments WHERE dept_id IN (SELECT dept_id FROM projects));
-- subquery: in HAVING
SELECT dept_id FROM employees GROUP BY dept_id HAVING COUNT(*) > (SELECT COUNT(*) FROM projects WHERE dept_id = 20);
-- subquery: correlated in the select list with NULL
SELECT e.emp_id, (SELECT m.last_name FROM employees m WHERE m.emp_id = e.manager_id) FROM employees e;
-- subquery: in a CASE
SELECT emp_id, CASE WHEN EXISTS (SELECT 1 FROM projects p WHERE p.lead_id = e.emp_id) THEN 'lead' ELSE 'no' END FROM employees e;
-- subquery: scalar compared with IN list
SELECT emp_id FROM employees WHERE (SELECT COUNT(*) FROM projects p WHERE p.lead_id = employees.emp_id) IN (1, 2);

-- with: one name
WITH big AS (SELECT emp_id, salary FROM employees WHERE salary > 5000) SELECT emp_id FROM big;
-- with: two names
WITH d AS (SELECT dept_id FROM departments WHERE city = 'Denver'), e AS (SELECT emp_id, dept_id FROM employees) SELECT e.emp_id FROM e JOIN d ON d.dept_id = e.dept_id;
-- with: a name used twice
WITH s AS (SELECT dept_id, SUM(salary) total FROM employees GROUP BY dept_id) SELECT a.dept_id FROM s a WHERE a.total = (SELECT MAX(total) FROM s);
-- with: column list
WITH c (dept, n) AS (SELECT dept_id, COUNT(*) FROM employees GROUP BY dept_id) SELECT dept, n FROM c ORDER BY dept;
-- with: ordered
WITH x AS (SELECT emp_id, commission FROM employees) SELECT emp_id FROM x ORDER BY commission DESC, emp_id;
-- with: in a subquery
SELECT COUNT(*) FROM (WITH x AS (SELECT emp_id FROM employees WHERE dept_id = 20) SELECT emp_id FROM x) y;
-- with: a name joined with a table
WITH leads AS (SELECT lead_id FROM projects WHERE lead_id IS NOT NULL) SELECT DISTINCT e.last_name FROM employees e JOIN leads l ON l.lead_id = e.emp_id;

-- arithmetic: precedence
SELECT 2 + 3 * 4, (2 + 3) * 4, 20 - 6 - 4, 2 * 3 - 1 FROM scratch WHERE k = 1;
-- arithmetic: decimals are exact
SELECT 0.1 + 0.2, 1.10 * 3, 10.25 - 0.05 FROM scratch WHERE k = 1;
-- arithmetic: decimal division
SELECT 1.0 / 4, 10.0 / 8, 7.5 / 2.5 FROM scratch WHERE k = 1;
-- arithmetic: unary minus
SELECT -salary, - -salary, -(salary - 100) FROM employees WHERE emp_id = 1;
-- arithmetic: with NULL
SELECT emp_id, salary + commission FROM employees;
-- arithmetic: columns
SELECT emp_id, salary * 12 + COALESCE(commission, 0) * 1000 FROM employees;
-- arithmetic: division by zero is an error
SELECT salary / 0 FROM employees WHERE emp_id = 1;
-- arithmetic: division by zero on no rows is fine
SELECT salary / 0 FROM employees WHERE emp_id = 999;
-- arithmetic: in WHERE
SELECT emp_id FROM employees WHERE salary * 2 > 10000;
-- arithmetic: comparison of computed values
SELECT emp_id FROM employees WHERE salary - 100 = 4000.5;
-- arithmetic: large exact products
SELECT 12345678901.25 * 1000000 FROM scratch WHERE k = 1;
-- arithmetic: sums of cents
SELECT SUM(salary + 0.01) FROM employees;
-- arithmetic: ABS and SIGN
SELECT ABS(n), SIGN(n) FROM scratch WHERE n IS NOT NULL;
-- arithmetic: CEIL and FLOOR
SELECT CEIL(n), FLOOR(n) FROM scratch WHERE n IS NOT NULL;
-- arithmetic: ROUND of positives
SELECT ROUND(salary / 7, 2), ROUND(salary, -2) FROM employees WHERE emp_id = 1;
-- arithmetic: TRUNC
SELECT TRUNC(salary / 7, 1), TRUNC(-2.7) FROM employees WHERE emp_id = 1;
-- arithmetic: ROUND of a negative half
SELECT ROUND(-2.5), ROUND(2.5), ROUND(-3.25, 1) FROM scratch WHERE k = 1;
-- arithmetic: MOD
SELECT MOD(17, 5), MOD(-17, 5), MOD(17.5, 5) FROM scratch WHERE k = 1;
-- arithmetic: computed values sort by value
SELECT emp_id, salary / 2 FROM employees WHERE salary IS NOT NULL ORDER BY salary / 2 DESC, emp_id;
-- arithmetic: CASE result compared by value
SELECT emp_id FROM employees WHERE CASE WHEN salary > 0 THEN salary END > 800;
-- arithmetic: aggregate result compared by value
SELECT dept_id FROM employees GROUP BY dept_id HAVING MAX(salary) > 800;
-- arithmetic: grouped sums ordered by value
SELECT dept_id, SUM(salary) FROM employees GROUP BY dept_id ORDER BY SUM(salary), dept_id;

-- concat: texts
SELECT first_name || ' ' || last_name FROM employees WHERE emp_id < 4;
-- concat: binds looser than multiplication
SELECT 'pay ' || emp_id * 2 FROM employees WHERE emp_id = 3;
-- concat: text and a product
SELECT '1' || 2 * 3 FROM scratch WHERE k = 1;
-- concat: sum before concatenation
SELECT 1 + 2 || '3' FROM scratch WHERE k = 1;
-- concat: subtraction before concatenation
SELECT emp_id || '-' || emp_id - 1 FROM employees WHERE emp_id = 5;
-- concat: parenthesised left operand
SELECT (last_name || '!') || ' ok' FROM employees WHERE emp_id = 1;
-- concat: parenthesised right operand
SELECT last_name || (' ' || first_name) FROM employees WHERE emp_id = 2;
-- concat: parenthesised arithmetic
SELECT 'x' || (1 + 2) FROM scratch WHERE k = 1;
-- concat: with a function
SELECT UPPER(first_name) || LOWER(last_name) FROM employees WHERE emp_id = 7;
-- concat: with NULL [known: NULL joins as the empty text here]
SELECT 'a' || NULL FROM scratch WHERE k = 1;
-- concat: in WHERE
SELECT emp_id FROM employees WHERE first_name || last_name = 'AliceSmith';
-- concat: compared after arithmetic
SELECT emp_id FROM employees WHERE emp_id || '' = '1' || '';
-- concat: number and text
SELECT dept_id || name FROM departments WHERE dept_id = 10;
-- concat: in ORDER BY
SELECT emp_id FROM employees WHERE first_name IS NOT NULL ORDER BY first_name || last_name;

-- text: UPPER and LOWER
SELECT UPPER(last_name), LOWER(first_name) FROM employees WHERE emp_id < 5;
-- text: LENGTH
SELECT emp_id, LENGTH(email) FROM employees;
-- text: SUBSTR
SELECT SUBSTR(last_name, 2), SUBSTR(last_name, 1, 3) FROM employees WHERE emp_id < 6;
-- text: REPLACE
SELECT REPLACE(email, 'example', 'test') FROM employees WHERE emp_id = 1;
-- text: TRIM of blanks
SELECT '[' || TRIM('  ab  ') || ']' FROM scratch WHERE k = 1;
-- text: LTRIM and RTRIM of blanks
SELECT '[' || LTRIM('  ab  ') || ']', '[' || RTRIM('  ab  ') || ']' FROM scratch WHERE k = 1;
-- text: LTRIM and RTRIM of characters
SELECT LTRIM('xxabxx', 'x'), RTRIM('xxabxx', 'x') FROM scratch WHERE k = 1;
-- text: TRIM LEADING
SELECT TRIM(LEADING 'x' FROM 'xxabxx') FROM scratch WHERE k = 1;
-- text: TRIM TRAILING
SELECT TRIM(TRAILING 'x' FROM 'xxabxx') FROM scratch WHERE k = 1;
-- text: TRIM BOTH
SELECT TRIM(BOTH 'x' FROM 'xxabxx') FROM scratch WHERE k = 1;
-- text: TRIM character FROM
SELECT TRIM('x' FROM 'xxabxx') FROM scratch WHERE k = 1;
-- text: TRIM LEADING of a column
SELECT emp_id, TRIM(LEADING 'S' FROM last_name) FROM employees WHERE emp_id IN (1, 6, 10);
-- text: TRIM BOTH blanks
SELECT '[' || TRIM(BOTH ' ' FROM '  a b  ') || ']' FROM scratch WHERE k = 1;
-- text: TRIM of NULL
SELECT TRIM(LEADING 'x' FROM v) FROM scratch WHERE k = 3;
-- text: UPPER in GROUP BY with HAVING
SELECT UPPER(name), COUNT(*) FROM departments GROUP BY UPPER(name) HAVING COUNT(*) > 1;
-- text: SUBSTR with a negative start [known: a negative start counts from the end here]
SELECT SUBSTR('abcdef', -2) FROM scratch WHERE k = 1;
-- text: LPAD and RPAD
SELECT LPAD('7', 3, '0'), RPAD('ab', 4, '*') FROM scratch WHERE k = 1;
-- text: INITCAP
SELECT INITCAP('hello wORLD') FROM scratch WHERE k = 1;
-- text: ASCII and CHR
SELECT ASCII('A'), CHR(66) FROM scratch WHERE k = 1;
-- text: ASCII and CHR on characters beyond ASCII
SELECT ASCII('å'), CHR(229), ASCII('€'), CHR(8364), LENGTH(CHR(229)) FROM scratch WHERE k = 1;
-- text: TRANSLATE
SELECT TRANSLATE('abcabc', 'ab', 'xy') FROM scratch WHERE k = 1;
-- text: CONCAT
SELECT CONCAT('ab', 'cd') FROM scratch WHERE k = 1;
-- text: GREATEST and LEAST
SELECT GREATEST(3, 7, 5), LEAST('b', 'a', 'c') FROM scratch WHERE k = 1;
-- text: REPLACE with an empty replacement
SELECT REPLACE('a-b-c', '-', '') FROM scratch WHERE k = 1;
-- text: empty string [known: the empty string is NULL here]
SELECT COUNT(*) FROM scratch WHERE '' IS NULL;

-- dates: TO_CHAR
SELECT emp_id, TO_CHAR(hired, 'YYYY-MM-DD') FROM employees;
-- dates: comparison with TO_DATE
SELECT emp_id FROM employees WHERE hired > TO_DATE('2020-01-01', 'YYYY-MM-DD');
-- dates: DATE literal
SELECT emp_id FROM employees WHERE hired < DATE '2019-01-01';
-- dates: DATE literal equality
SELECT emp_id FROM employees WHERE hired = DATE '2020-02-29';
-- dates: DATE literal in BETWEEN
SELECT emp_id FROM employees WHERE hired BETWEEN DATE '2020-01-01' AND DATE '2021-12-31';
-- dates: DATE literal in the select list
SELECT TO_CHAR(DATE '2024-03-01', 'YYYY-MM-DD') FROM scratch WHERE k = 1;
-- dates: EXTRACT YEAR
SELECT emp_id, EXTRACT(YEAR FROM hired) FROM employees;
-- dates: EXTRACT MONTH and DAY
SELECT emp_id, EXTRACT(MONTH FROM hired), EXTRACT(DAY FROM hired) FROM employees;
-- dates: grouped by year
SELECT EXTRACT(YEAR FROM hired), COUNT(*) FROM employees GROUP BY EXTRACT(YEAR FROM hired);
-- dates: EXTRACT in WHERE
SELECT emp_id FROM employees WHERE EXTRACT(MONTH FROM hired) = 1;
-- dates: EXTRACT of a DATE literal
SELECT EXTRACT(DAY FROM DATE '2024-02-29') FROM scratch WHERE k = 1;
-- dates: adding days
SELECT TO_CHAR(hired + 1, 'YYYY-MM-DD') FROM employees WHERE emp_id = 5;
-- dates: adding days across a month
SELECT TO_CHAR(d + 1, 'YYYY-MM-DD') FROM scratch WHERE k = 1;
-- dates: difference in days
SELECT emp_id, DATE '2023-01-01' - hired FROM employees WHERE hired IS NOT NULL;
-- dates: ordered with NULL last
SELECT emp_id FROM employees ORDER BY hired DESC NULLS LAST, emp_id;
-- dates: min per department
SELECT dept_id, TO_CHAR(MIN(hired), 'YYYY-MM-DD') FROM employees GROUP BY dept_id;

-- dml: UPDATE then SELECT
UPDATE employees SET salary = salary + 100 WHERE dept_id = 10;
SELECT emp_id, salary FROM employees WHERE dept_id = 10;
-- dml: UPDATE with a table alias
UPDATE employees e SET salary = 1 WHERE e.emp_id = 1;
SELECT salary FROM employees WHERE emp_id = 1;
-- dml: correlated UPDATE through an alias
UPDATE departments d SET budget = (SELECT SUM(e.salary) FROM employees e WHERE e.dept_id = d.dept_id);
SELECT dept_id, budget FROM departments;
-- dml: UPDATE with an alias and AS
UPDATE projects AS p SET cost = cost * 2 WHERE p.dept_id = 20;
SELECT proj_id, cost FROM projects;
-- dml: DELETE with a table alias
DELETE FROM employees e WHERE e.dept_id = 30;
SELECT COUNT(*) FROM employees;
-- dml: correlated DELETE through an alias
DELETE FROM projects p WHERE NOT EXISTS (SELECT 1 FROM departments d WHERE d.dept_id = p.dept_id);
SELECT proj_id FROM projects;
-- dml: UPDATE of a DATE by days
UPDATE scratch SET d = d + 7 WHERE k = 1;
SELECT TO_CHAR(d, 'YYYY-MM-DD') FROM scratch WHERE k = 1;
-- dml: UPDATE of a DATE by days through an alias
UPDATE employees e SET hired = e.hired - 1 WHERE e.emp_id = 5;
SELECT TO_CHAR(hired, 'YYYY-MM-DD') FROM employees WHERE emp_id = 5;
-- dml: UPDATE of a DATE to a DATE literal
UPDATE scratch SET d = DATE '2025-05-05' WHERE k = 2;
SELECT TO_CHAR(d, 'YYYY-MM-DD') FROM scratch WHERE k = 2;
-- dml: UPDATE to NULL
UPDATE employees SET commission = NULL WHERE commission < 0.1;
SELECT emp_id FROM employees WHERE commission IS NULL;
-- dml: UPDATE of several columns
UPDATE scratch SET v = 'x', n = n * 10 WHERE k = 3;
SELECT v, n FROM scratch WHERE k = 3;
-- dml: UPDATE from a subquery
UPDATE employees SET salary = (SELECT MAX(salary) FROM employees) WHERE emp_id = 4;
SELECT salary FROM employees WHERE emp_id = 4;
-- dml: UPDATE from a subquery of several rows is an error
UPDATE employees SET salary = (SELECT salary FROM employees WHERE dept_id = 10) WHERE emp_id = 4;
SELECT salary FROM employees WHERE emp_id = 4;
-- dml: UPDATE that matches nothing
UPDATE employees SET salary = 0 WHERE emp_id = 999;
SELECT COUNT(*) FROM employees WHERE salary = 0;
-- dml: INSERT then SELECT
INSERT INTO scratch VALUES (4, 'four', 4.44, DATE '2024-04-04');
SELECT k, v, n, TO_CHAR(d, 'YYYY-MM-DD') FROM scratch ORDER BY k;
-- dml: INSERT with columns
INSERT INTO scratch (k, v) VALUES (5, 'five');
SELECT k, v, n FROM scratch WHERE k = 5;
-- dml: INSERT of a duplicate key is an error
INSERT INTO scratch VALUES (1, 'dup', NULL, NULL);
SELECT COUNT(*) FROM scratch;
-- dml: INSERT of NULL into NOT NULL is an error
INSERT INTO departments VALUES (70, NULL, NULL, NULL);
SELECT COUNT(*) FROM departments;
-- dml: INSERT ... SELECT
INSERT INTO scratch (k, v, n) SELECT dept_id, name, budget FROM departments WHERE dept_id < 30;
SELECT k, v, n FROM scratch ORDER BY k;
-- dml: INSERT rounds to the column's scale
INSERT INTO scratch (k, n) VALUES (6, 2.345);
SELECT n FROM scratch WHERE k = 6;
-- dml: DELETE then count
DELETE FROM employees WHERE salary IS NULL;
SELECT COUNT(*) FROM employees;
-- dml: DELETE with IN subquery
DELETE FROM employees WHERE dept_id IN (SELECT dept_id FROM departments WHERE city = 'Denver');
SELECT emp_id FROM employees;
-- dml: DELETE with NOT IN holding NULL deletes nothing
DELETE FROM departments WHERE dept_id NOT IN (SELECT dept_id FROM employees);
SELECT COUNT(*) FROM departments;
-- dml: DELETE all
DELETE FROM projects;
SELECT COUNT(*) FROM projects;
-- dml: UPDATE with a CASE
UPDATE employees SET commission = CASE WHEN commission IS NULL THEN 0 ELSE commission END;
SELECT SUM(commission), COUNT(commission) FROM employees;
-- dml: UPDATE with concatenation
UPDATE departments SET name = name || '!' WHERE dept_id = 20;
SELECT name FROM departments WHERE dept_id = 20;
-- dml: UPDATE with arithmetic precedence
UPDATE scratch SET n = 1 + 2 * 3 WHERE k = 2;
SELECT n FROM scratch WHERE k = 2;
-- dml: UPDATE with correlated EXISTS
UPDATE departments d SET city = 'Nowhere' WHERE NOT EXISTS (SELECT 1 FROM employees e WHERE e.dept_id = d.dept_id);
SELECT dept_id, city FROM departments;

-- transaction: savepoint and rollback to it
INSERT INTO scratch (k, v) VALUES (7, 'seven');
SAVEPOINT s1;
INSERT INTO scratch (k, v) VALUES (8, 'eight');
ROLLBACK TO SAVEPOINT s1;
SELECT k FROM scratch ORDER BY k;
-- transaction: two savepoints
DELETE FROM scratch WHERE k = 1;
SAVEPOINT a;
DELETE FROM scratch WHERE k = 2;
SAVEPOINT b;
DELETE FROM scratch WHERE k = 3;
ROLLBACK TO SAVEPOINT a;
SELECT k FROM scratch ORDER BY k;
-- transaction: work after rollback to a savepoint
UPDATE scratch SET v = 'a' WHERE k = 1;
SAVEPOINT s;
UPDATE scratch SET v = 'b' WHERE k = 1;
ROLLBACK TO SAVEPOINT s;
UPDATE scratch SET v = v || 'c' WHERE k = 1;
SELECT v FROM scratch WHERE k = 1;
-- transaction: commit then rollback [commits]
INSERT INTO scratch (k, v) VALUES (9, 'nine');
COMMIT;
DELETE FROM scratch WHERE k = 9;
ROLLBACK;
SELECT k FROM scratch ORDER BY k;
DELETE FROM scratch WHERE k = 9;
COMMIT;
SELECT k FROM scratch ORDER BY k;
-- transaction: rollback undoes an update [commits]
UPDATE employees SET salary = 0;
ROLLBACK;
SELECT SUM(salary) FROM employees;

-- numbers: computed values in BETWEEN
SELECT emp_id FROM employees WHERE salary * 10 BETWEEN 39000 AND 41005;
-- numbers: computed values in an IN list
SELECT emp_id FROM employees WHERE salary * 2 IN (7800, 8201);
-- numbers: MAX of computed values
SELECT MAX(salary * 2), MIN(salary - 10000) FROM employees;
-- numbers: DISTINCT over computed values
SELECT DISTINCT salary * 1 FROM employees;
-- numbers: computed values of a derived table compared
SELECT x.p FROM (SELECT salary * 2 AS p FROM employees) x WHERE x.p > 10000;
-- numbers: CAST to a number with a scale
SELECT CAST(salary AS NUMERIC(8,1)), CAST('12.345' AS NUMERIC(6,2)) FROM employees WHERE emp_id = 2;
-- numbers: CAST to text
SELECT CAST(emp_id AS VARCHAR(10)) || 'x' FROM employees WHERE emp_id = 2;
-- numbers: COALESCE keeps the value
SELECT emp_id FROM employees WHERE COALESCE(salary, 0) > 800;
-- numbers: ABS compared by value
SELECT k FROM scratch WHERE ABS(n) > 2;
-- numbers: view-like derived table ordered by value
SELECT y.s FROM (SELECT SUM(salary) s FROM employees GROUP BY dept_id) y ORDER BY y.s;
-- numbers: HAVING on an aggregate compares by value
SELECT dept_id, MAX(salary) FROM employees GROUP BY dept_id HAVING MAX(salary) > 5000 ORDER BY dept_id;
-- numbers: ORDER BY a function of a number sorts by value
SELECT emp_id, COALESCE(commission, 0) FROM employees ORDER BY COALESCE(commission, 0) DESC, emp_id;
-- numbers: GROUP BY a function of a number keeps equal values together
SELECT COALESCE(commission, 0), COUNT(*) FROM employees GROUP BY COALESCE(commission, 0) ORDER BY 1;
-- numbers: exact MOD and ROUND beyond a double's digits
SELECT MOD(12345678901234567, 10), ROUND(1.0049999999999999, 2), ROUND(99999999999999.995, 2) FROM employees WHERE emp_id = 2;
-- numbers: ROUND and TRUNC to the left of the point
SELECT ROUND(salary, -2), TRUNC(salary, -3), TRUNC(salary / 7, 3) FROM employees ORDER BY emp_id;

-- convert: NUMBER columns against texts of digits
SELECT COUNT(*) FROM employees WHERE dept_id = '20' OR salary = '3900';
-- convert: text of digits on the left
SELECT emp_id FROM employees WHERE '4100.50' = salary;
-- convert: ordering by value, not by text
SELECT emp_id FROM employees WHERE salary > '900' AND salary <= '4100.5';
-- convert: texts as the bounds of BETWEEN
SELECT emp_id FROM employees WHERE salary BETWEEN '4000' AND '6000';
-- convert: NOT BETWEEN texts
SELECT emp_id FROM employees WHERE salary NOT BETWEEN '4000' AND '6000';
-- convert: IN list of texts
SELECT emp_id FROM employees WHERE dept_id IN ('10', '30');
-- convert: NOT IN list of texts
SELECT emp_id FROM employees WHERE dept_id NOT IN ('10', '30');
-- convert: IN list mixing texts and numbers
SELECT emp_id FROM employees WHERE emp_id IN ('1', 2, '3.0');
-- convert: simple CASE with text WHEN values
SELECT emp_id, CASE dept_id WHEN '10' THEN 'ten' WHEN '20' THEN 'twenty' ELSE 'other' END FROM employees;
-- convert: signed and scaled texts
SELECT k FROM scratch WHERE n = '-3.25' OR n = '+1.5E0';
-- convert: qualified columns in a join and a correlated subquery
SELECT d.name FROM departments d WHERE d.dept_id = '20' AND EXISTS (SELECT 1 FROM employees e WHERE e.dept_id = d.dept_id AND e.salary > '6000');
-- convert: text in the filters of UPDATE and DELETE
UPDATE employees SET salary = 1 WHERE emp_id = '3';
DELETE FROM projects WHERE dept_id = '20';
SELECT e.emp_id, p.proj_id FROM employees e LEFT JOIN projects p ON p.lead_id = e.emp_id WHERE e.salary = '1';
-- convert: arithmetic over NUMBER columns against a text
SELECT emp_id FROM employees WHERE salary * 2 > '10000' OR (emp_id + 100 = '103');
-- convert: a query's text value against a NUMBER column [known: the peer compares no text with a number]
SELECT emp_id FROM employees WHERE dept_id = (SELECT '20' FROM scratch WHERE k = 1);
-- convert: DECODE's text search values against a NUMBER column [known: the peer has no DECODE]
SELECT emp_id, DECODE(dept_id, '10', 'ten', '20', 'twenty', 'other') FROM employees;
-- convert: text that is no number is refused
SELECT emp_id FROM employees WHERE dept_id = 'ten';
SELECT emp_id FROM employees WHERE salary IN ('1000', 'many');
SELECT emp_id FROM employees WHERE 'x' < salary;

-- convert: a character column against a number is read as a number
SELECT id FROM codes WHERE code = 5;
--peer: SELECT id FROM codes WHERE CAST(code AS NUMERIC) = 5;
-- convert: a character column ordered against a number by value, not by text
SELECT id FROM codes WHERE code > 6 ORDER BY id;
--peer: SELECT id FROM codes WHERE CAST(code AS NUMERIC) > 6 ORDER BY id;
-- convert: a number on the left, a signed number, a qualified column
SELECT id FROM codes WHERE 7 = code OR codes.code = -3.5;
--peer: SELECT id FROM codes WHERE 7 = CAST(code AS NUMERIC) OR CAST(codes.code AS NUMERIC) = -3.5;
-- convert: a character column against a NUMBER column
SELECT c.id FROM codes c WHERE c.code = c.amount OR c.amount < c.code;
--peer: SELECT c.id FROM codes c WHERE CAST(c.code AS NUMERIC) = c.amount OR c.amount < CAST(c.code AS NUMERIC);
-- convert: a character column in an IN list of numbers
SELECT id FROM codes WHERE code IN (5, 10);
--peer: SELECT id FROM codes WHERE CAST(code AS NUMERIC) IN (5, 10);
-- convert: a character column in NOT IN and BETWEEN of numbers
SELECT id FROM codes WHERE code NOT IN (5, 10) AND code NOT BETWEEN -4 AND -3;
--peer: SELECT id FROM codes WHERE CAST(code AS NUMERIC) NOT IN (5, 10) AND CAST(code AS NUMERIC) NOT BETWEEN -4 AND -3;
-- convert: simple CASE over a character column with number WHEN values
SELECT id, CASE code WHEN 5 THEN 'five' WHEN 7 THEN 'seven' ELSE 'other' END FROM codes;
--peer: SELECT id, CASE CAST(code AS NUMERIC) WHEN 5 THEN 'five' WHEN 7 THEN 'seven' ELSE 'other' END FROM codes;
-- convert: a character column against a number in a join and in DELETE
DELETE FROM codes WHERE code = 10;
--peer: DELETE FROM codes WHERE CAST(code AS NUMERIC) = 10;
SELECT c.id, e.last_name FROM codes c JOIN employees e ON e.emp_id = c.id WHERE c.code < 6;
--peer: SELECT c.id, e.last_name FROM codes c JOIN employees e ON e.emp_id = c.id WHERE CAST(c.code AS NUMERIC) < 6;
-- convert: a character column against a text stays a comparison of texts
SELECT id FROM codes WHERE code = '5' OR code < '1';
-- convert: a character column holding no number against a number is refused
SELECT k FROM scratch WHERE v = 1;
--peer: SELECT k FROM scratch WHERE CAST(v AS NUMERIC) = 1;
SELECT emp_id FROM employees WHERE last_name IN (1, 2);
--peer: SELECT emp_id FROM employees WHERE CAST(last_name AS NUMERIC) IN (1, 2);
-- convert: a character column in an IN list mixing numbers and texts, each item by its kind
SELECT id FROM codes WHERE code IN (5, '007', 10) ORDER BY id;
--peer: SELECT id FROM codes WHERE CAST(code AS NUMERIC) = 5 OR code = '007' OR CAST(code AS NUMERIC) = 10 ORDER BY id;
SELECT c.id FROM codes c WHERE c.code IN ('7', -3.5) ORDER BY c.id;
--peer: SELECT c.id FROM codes c WHERE c.code = '7' OR CAST(c.code AS NUMERIC) = -3.5 ORDER BY c.id;
-- convert: NOT IN over a character column with numbers and texts mixed
SELECT id FROM codes WHERE code NOT IN (5, '10', -3.5) ORDER BY id;
--peer: SELECT id FROM codes WHERE NOT (CAST(code AS NUMERIC) = 5 OR code = '10' OR CAST(code AS NUMERIC) = -3.5) ORDER BY id;
SELECT id FROM codes WHERE amount > 1 AND code NOT IN ('5', 7) ORDER BY id;
--peer: SELECT id FROM codes WHERE amount > 1 AND NOT (code = '5' OR CAST(code AS NUMERIC) = 7) ORDER BY id;
-- convert: BETWEEN over a character column with a number and a text bound, each by its kind
SELECT id FROM codes WHERE code BETWEEN 5 AND '5.5' ORDER BY id;
--peer: SELECT id FROM codes WHERE CAST(code AS NUMERIC) >= 5 AND code <= '5.5' ORDER BY id;
SELECT id FROM codes WHERE code NOT BETWEEN '1' AND 6 ORDER BY id;
--peer: SELECT id FROM codes WHERE NOT (code >= '1' AND CAST(code AS NUMERIC) <= 6) ORDER BY id;
-- convert: simple CASE over a character column with number and text WHEN values
SELECT id, CASE code WHEN 5 THEN 'five' WHEN '007' THEN 'text' WHEN 10 THEN 'ten' ELSE 'other' END FROM codes ORDER BY id;
--peer: SELECT id, CASE WHEN CAST(code AS NUMERIC) = 5 THEN 'five' WHEN code = '007' THEN 'text' WHEN CAST(code AS NUMERIC) = 10 THEN 'ten' ELSE 'other' END FROM codes ORDER BY id;
-- convert: a NUMBER column in an IN list mixing texts and signed numbers
SELECT emp_id FROM employees WHERE dept_id IN ('20', 30) ORDER BY emp_id;
SELECT emp_id FROM employees WHERE dept_id IN (-1, '20', +30) OR salary NOT IN ('3900', -2) ORDER BY emp_id;
-- convert: a query compared with a NUMBER column holding a text compared with one
SELECT emp_id FROM employees WHERE dept_id = (SELECT dept_id FROM departments WHERE dept_id = '20') ORDER BY emp_id;
-- convert: a character column holding no number in a mixed IN list is refused
SELECT k FROM scratch WHERE v IN (1, 'one');
--peer: SELECT k FROM scratch WHERE CAST(v AS NUMERIC) = 1 OR v = 'one';

-- math: LN and EXP
SELECT LN(10.0), EXP(1.0), LN(1), EXP(0), LN(0.5), EXP(-2) FROM scratch WHERE k = 1;
-- math: LOG to a base
SELECT LOG(10, 1000), LOG(2, 8), LOG(2.5, 6.25), LOG(10, 0.001) FROM scratch WHERE k = 1;
-- math: POWER with fractional and negative exponents
SELECT POWER(2, 0.5), POWER(9, 0.5), POWER(2, -2), POWER(1.5, 3), POWER(10, 2.5), POWER(-2, 3) FROM scratch WHERE k = 1;
-- math: SQRT
SELECT SQRT(2), SQRT(16), SQRT(0.25), SQRT(0) FROM scratch WHERE k = 1;
-- math: trigonometric functions
SELECT SIN(1), COS(1), TAN(1), ASIN(0.5), ACOS(0.5), ATAN(1), ATAN2(1, 2), SIN(0) FROM scratch WHERE k = 1;
-- math: hyperbolic functions
SELECT SINH(1), COSH(1), TANH(0.5) FROM scratch WHERE k = 1;
-- math: functions over columns with NULLs
SELECT emp_id, LN(salary), SQRT(salary), EXP(commission), POWER(salary, 0.5) FROM employees;
-- math: MOD with negative and fractional operands
SELECT MOD(7, 3), MOD(-7, 3), MOD(7, -3), MOD(7.5, 2), MOD(-7.5, -2) FROM scratch WHERE k = 1;
-- math: ROUND and TRUNC to negative places
SELECT ROUND(1234.5678, -2), TRUNC(1234.5678, -2), ROUND(1250, -2), ROUND(-1250, -2), TRUNC(-1299, -2), ROUND(1234.5678, 2), TRUNC(1234.5678, 1) FROM scratch WHERE k = 1;
-- math: ROUND and TRUNC of columns
SELECT emp_id, ROUND(salary, -3), TRUNC(salary, -2), ROUND(commission, 1) FROM employees;
-- math: arguments outside the domain are refused
SELECT LN(0) FROM scratch WHERE k = 1;
SELECT LN(-1) FROM scratch WHERE k = 1;
SELECT SQRT(-1) FROM scratch WHERE k = 1;
SELECT ASIN(2) FROM scratch WHERE k = 1;
SELECT POWER(-8, 0.5) FROM scratch WHERE k = 1;
SELECT LOG(1, 10) FROM scratch WHERE k = 1;

-- group: HAVING without GROUP BY
SELECT 'many' FROM employees HAVING COUNT(*) > 1;
-- group: HAVING without GROUP BY that fails
SELECT 'many' FROM employees HAVING COUNT(*) > 100;
-- group: HAVING without GROUP BY over no rows
SELECT 'none', COUNT(*) FROM employees WHERE emp_id < 0 HAVING COUNT(*) = 0;
-- group: HAVING without GROUP BY with an alias
SELECT MAX(salary) AS top FROM employees HAVING MIN(salary) < 2000;
-- group: HAVING without GROUP BY in EXISTS
SELECT name FROM departments d WHERE EXISTS (SELECT 1 FROM employees e WHERE e.dept_id = d.dept_id HAVING MAX(e.salary) > 6000);
-- group: HAVING without GROUP BY in an IN subquery
SELECT dept_id FROM departments WHERE dept_id IN (SELECT MAX(dept_id) FROM employees HAVING COUNT(*) > 5);
-- group: HAVING without GROUP BY in both branches of UNION
SELECT 'a' FROM employees HAVING COUNT(*) > 1 UNION SELECT 'b' FROM projects HAVING COUNT(*) > 100;

-- dml: UPDATE of two columns from one row
UPDATE departments SET (city, budget) = (SELECT 'Nice', 1.5 FROM scratch WHERE k = 1) WHERE dept_id = 60;
SELECT dept_id, city, budget FROM departments WHERE dept_id = 60;
-- dml: UPDATE of two columns from a correlated row
UPDATE departments d SET (city, budget) = (SELECT MIN(e.last_name), SUM(e.salary) FROM employees e WHERE e.dept_id = d.dept_id);
SELECT dept_id, city, budget FROM departments;
-- dml: UPDATE from a row subquery without rows sets NULLs
UPDATE departments SET (city, budget) = (SELECT v, n FROM scratch WHERE k = 99) WHERE dept_id = 10;
SELECT dept_id, city, budget FROM departments;
-- dml: UPDATE from a row subquery of many rows is refused
UPDATE departments SET (city, budget) = (SELECT v, n FROM scratch) WHERE dept_id = 10;
-- dml: UPDATE of a row beside a single column, rounded to the column's scale
UPDATE departments SET name = 'X', (budget, city) = (SELECT 1.239 AS b, 'Z' c FROM scratch WHERE k = 1) WHERE dept_id = 20;
SELECT dept_id, name, city, budget FROM departments;

-- names: non-reserved words as select aliases without AS
SELECT dept_id, COUNT(*) c FROM employees GROUP BY dept_id;
-- names: type, mode and row as aliases, with and without AS
SELECT name type, dept_id mode, budget row FROM departments WHERE dept_id = 10;
SELECT name AS type, dept_id AS mode, budget AS row FROM departments WHERE dept_id = 10;
-- names: aliases after a CASE and a call, and the CASE's own heading kept
SELECT CASE WHEN dept_id > 20 THEN 'big' ELSE 'small' END c, UPPER(name) type FROM departments ORDER BY dept_id;
-- names: reserved words standard SQL takes as bare labels, after a column, a literal, a call and a CASE
SELECT name share, dept_id view, budget trigger, city index, dept_id lock, 1 alter, 'a' audit FROM departments WHERE dept_id = 10;
SELECT UPPER(name) comment, CASE WHEN dept_id > 20 THEN 'big' ELSE 'small' END delete, dept_id drop, dept_id exclusive, dept_id insert, dept_id noaudit, dept_id nowait FROM departments ORDER BY dept_id;
SELECT dept_id public, dept_id rename, dept_id resource, dept_id revoke, dept_id table, dept_id update, dept_id mode, dept_id row FROM departments WHERE dept_id = 20;
-- names: any reserved word as a label after AS, and labels read from an inner query
SELECT name AS select, dept_id AS where, budget AS group, city AS order, dept_id AS union, dept_id AS and, dept_id AS null FROM departments WHERE dept_id = 10;
SELECT q.share, q.lock FROM (SELECT name share, dept_id AS lock FROM departments) q ORDER BY q.lock;
-- names: a reserved word that carries on an expression or starts a clause labels only after AS [known: standard SQL takes AND, NULL, ELSE and others bare]
SELECT dept_id and FROM departments WHERE dept_id = 10;

-- names: non-reserved words as column names
CREATE TABLE kw_names (c NUMBER, type VARCHAR(5), mode NUMBER, row NUMBER);
--peer: CREATE TABLE kw_names (c NUMERIC, type VARCHAR(5), mode NUMERIC, row NUMERIC);
INSERT INTO kw_names (c, type, mode, row) VALUES (1, 'x', 2, 3);
SELECT k.c, k.type, k.mode, k.row FROM kw_names k WHERE k.row = 3;

-- sequence: a value drawn in a transaction rolled back is not given again [commits]
CREATE SEQUENCE sq_rb START WITH 5;
COMMIT;
SELECT sq_rb.NEXTVAL FROM dual;
--peer: SELECT nextval('sq_rb');
ROLLBACK;
SELECT sq_rb.NEXTVAL FROM dual;
--peer: SELECT nextval('sq_rb');
DROP SEQUENCE sq_rb;
-- sequence: a value drawn by a failed statement is not given again [commits]
CREATE SEQUENCE sq_fail START WITH 1;
COMMIT;
INSERT INTO scratch (k, v) VALUES (sq_fail.NEXTVAL, 'taken');
--peer: INSERT INTO scratch (k, v) VALUES (nextval('sq_fail'), 'taken');
SELECT sq_fail.NEXTVAL FROM dual;
--peer: SELECT nextval('sq_fail');
DROP SEQUENCE sq_fail;
