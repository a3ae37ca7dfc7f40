-- The fixture both databases load: departments, employees and projects, with
-- NULLs, duplicates, mixed case and LIKE's special characters in the data.
CREATE TABLE departments (
  dept_id NUMERIC(4) PRIMARY KEY,
  name VARCHAR(30) NOT NULL,
  city VARCHAR(30),
  budget NUMERIC(12,2)
);
CREATE TABLE employees (
  emp_id NUMERIC(6) PRIMARY KEY,
  first_name VARCHAR(20),
  last_name VARCHAR(30) NOT NULL,
  dept_id NUMERIC(4),
  manager_id NUMERIC(6),
  salary NUMERIC(10,2),
  commission NUMERIC(4,2),
  hired DATE,
  email VARCHAR(40)
);
CREATE TABLE projects (
  proj_id NUMERIC(5) PRIMARY KEY,
  title VARCHAR(40) NOT NULL,
  dept_id NUMERIC(4),
  lead_id NUMERIC(6),
  cost NUMERIC(12,2)
);
CREATE TABLE scratch (
  k NUMERIC(4) PRIMARY KEY,
  v VARCHAR(20),
  n NUMERIC(10,2),
  d DATE
);
CREATE TABLE codes (
  id NUMERIC(4) PRIMARY KEY,
  code VARCHAR(10),
  amount NUMERIC(6,2)
);
INSERT INTO departments VALUES (10, 'Sales', 'Boston', 150000.00);
INSERT INTO departments VALUES (20, 'Research', 'Denver', 275000.50);
INSERT INTO departments VALUES (30, 'Operations', NULL, 90000.00);
INSERT INTO departments VALUES (40, 'sales', 'boston', NULL);
INSERT INTO departments VALUES (50, 'Legal_Team', 'Austin', 120000.00);
INSERT INTO departments VALUES (60, 'Empty', 'Denver', 0);
INSERT INTO employees VALUES (1, 'Alice', 'Smith', 10, NULL, 5200.00, 0.10, TO_DATE('2019-03-15', 'YYYY-MM-DD'), 'alice@example.com');
INSERT INTO employees VALUES (2, 'Bob', 'Jones', 10, 1, 4100.50, NULL, TO_DATE('2020-07-01', 'YYYY-MM-DD'), 'bob@example.com');
INSERT INTO employees VALUES (3, 'carol', 'smith', 20, 1, 6100.00, 0.05, TO_DATE('2018-11-30', 'YYYY-MM-DD'), NULL);
INSERT INTO employees VALUES (4, 'Dave', 'Brown', 20, 3, NULL, NULL, TO_DATE('2021-01-04', 'YYYY-MM-DD'), 'dave@example.com');
INSERT INTO employees VALUES (5, 'Eve', 'Black', 30, 1, 3900.00, 0.20, TO_DATE('2020-02-29', 'YYYY-MM-DD'), 'eve_b@example.com');
INSERT INTO employees VALUES (6, 'Frank', 'SMITH', NULL, 3, 4100.50, NULL, NULL, 'frank%@example.com');
INSERT INTO employees VALUES (7, 'Grace', 'Hopper', 20, 3, 7300.25, NULL, TO_DATE('2017-06-12', 'YYYY-MM-DD'), 'grace@example.com');
INSERT INTO employees VALUES (8, NULL, 'Nobody', 99, NULL, 1000.00, NULL, TO_DATE('2022-12-31', 'YYYY-MM-DD'), NULL);
INSERT INTO employees VALUES (9, 'Heidi', 'Klum', 30, 5, 3900.00, 0.15, TO_DATE('2021-09-09', 'YYYY-MM-DD'), 'heidi@example.com');
INSERT INTO employees VALUES (10, 'Ivan', 'Smith', 50, NULL, 8800.00, NULL, TO_DATE('2016-01-20', 'YYYY-MM-DD'), 'ivan@example.com');
INSERT INTO projects VALUES (100, 'Apollo', 10, 1, 50000.00);
INSERT INTO projects VALUES (101, 'Gemini', 20, 3, 125000.75);
INSERT INTO projects VALUES (102, 'Mercury', 20, NULL, NULL);
INSERT INTO projects VALUES (103, 'apollo', NULL, 7, 1000.00);
INSERT INTO projects VALUES (104, 'Vostok', 70, 2, 2500.00);
INSERT INTO projects VALUES (105, '50% Off', 10, 2, 50.50);
INSERT INTO scratch VALUES (1, 'one', 1.50, TO_DATE('2024-01-31', 'YYYY-MM-DD'));
INSERT INTO scratch VALUES (2, 'two', NULL, NULL);
INSERT INTO scratch VALUES (3, NULL, -3.25, TO_DATE('2024-02-28', 'YYYY-MM-DD'));
INSERT INTO codes VALUES (1, '5', 5);
INSERT INTO codes VALUES (2, '5.0', 10);
INSERT INTO codes VALUES (3, ' 7 ', 7);
INSERT INTO codes VALUES (4, '10', NULL);
INSERT INTO codes VALUES (5, NULL, 2.5);
INSERT INTO codes VALUES (6, '-3.5', -3.5);
INSERT INTO codes VALUES (7, '007', 1);
COMMIT;
