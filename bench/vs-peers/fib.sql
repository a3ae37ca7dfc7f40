-- fib(27), recursive.
CREATE FUNCTION fib(n integer) RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  IF n < 2 THEN
    RETURN n;
  END IF;
  RETURN fib(n - 1) + fib(n - 2);
END;
$$;
DO $$ BEGIN RAISE NOTICE '%', fib(27); END; $$;
