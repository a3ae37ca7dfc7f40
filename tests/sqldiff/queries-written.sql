-- SQL as users write it: floating casts, signs, FROM forms, CASE and set operator types (see run.py).

-- cast: floating types keep the value, in expressions too
SELECT CAST(90 AS REAL), CAST(2.5 AS FLOAT) * 2, CAST(7 AS DOUBLE PRECISION), CAST(n AS FLOAT) FROM scratch WHERE k = 3;
-- cast: a column's text read as a floating number
SELECT id, CAST(code AS DOUBLE PRECISION) FROM codes WHERE id IN (1, 2, 3, 6);
-- cast: text that is no number is refused
SELECT CAST('abc' AS REAL) FROM scratch WHERE k = 1;
-- cast: a column of texts, one no number, is refused
SELECT CAST(v AS FLOAT) FROM scratch WHERE k = 1;

-- signs: two minus signs in a row before a literal and a column
SELECT - - 63, - -1, - - - 5, - - k, k - - n, 3 - -2, -(-(-5)) FROM scratch WHERE k = 3;
-- signs: in a condition, the signs on two lines
SELECT k FROM scratch WHERE k = - -
1;
-- signs: a DELETE with two signs in its condition
DELETE FROM scratch WHERE k = - - 2;
SELECT k FROM scratch ORDER BY k;

-- from: a parenthesised cross join, with and without aliases
SELECT * FROM (departments d CROSS JOIN codes c) WHERE d.dept_id = 10 AND c.id < 3;
SELECT dept_id, id FROM (departments CROSS JOIN codes) WHERE dept_id = 20 AND id = 1;
-- from: a comma item after a JOIN
SELECT d.name, p.title, c.id FROM departments d JOIN projects p ON p.dept_id = d.dept_id, codes c WHERE c.id = 1;
-- from: a comma item before a JOIN
SELECT d.name, p.title, c.id FROM codes c, departments d JOIN projects p ON p.dept_id = d.dept_id WHERE c.id = 2;
-- from: nested parenthesised joins, a subquery and a comma item
SELECT d.name, p.title, s.n FROM ((departments d JOIN projects p ON p.dept_id = d.dept_id) LEFT JOIN codes c ON c.id = p.lead_id), (SELECT MAX(k) AS n FROM scratch) s;
-- from: a JOIN whose condition holds a subquery, then USING
SELECT e.emp_id, p.title FROM employees e JOIN projects p ON p.dept_id IN (SELECT dept_id FROM departments WHERE city = 'Boston') AND p.dept_id = e.dept_id JOIN departments USING (dept_id);

-- case: arithmetic in the condition, text results, typed as text in a new table [commits]
CREATE TABLE wq_case AS SELECT k, CASE WHEN k - 1 > 1 THEN 'big' ELSE 'small' END AS label FROM scratch;
SELECT k, label FROM wq_case ORDER BY k;
DROP TABLE wq_case;
COMMIT;
-- case: a number result whatever the condition's operands
SELECT k, CASE WHEN v || 'x' = 'onex' THEN k * 10 END + 1 FROM scratch;

-- union: the column as long as the longest branch, in a new table [commits]
CREATE TABLE wq_union AS SELECT code FROM codes WHERE id = 1 UNION ALL SELECT email FROM employees WHERE emp_id = 1;
SELECT code FROM wq_union;
DROP TABLE wq_union;
COMMIT;
-- union: a longer branch of UNION, INTERSECT and MINUS
SELECT code FROM codes WHERE id < 3 UNION SELECT email FROM employees WHERE emp_id < 3;
SELECT name FROM departments INTERSECT SELECT city FROM departments;

-- concatenation: a whole CASE ... END on either side of ||, nested too
SELECT dept_id, CASE WHEN budget > 100000 THEN 'big' ELSE 'small' END || '!' FROM departments ORDER BY dept_id;
SELECT dept_id, '<' || CASE WHEN budget > 100000 THEN 'big' ELSE 'small' END || '>' FROM departments ORDER BY dept_id;
SELECT k, '<' || CASE WHEN k > 2 THEN CASE WHEN k = 3 THEN 'three' ELSE 'more' END ELSE 'few' END || '>' FROM scratch ORDER BY k;
