-- 100k raised and handled exceptions.
DO $$
DECLARE
  n bigint := 0;
BEGIN
  FOR i IN 1..100000 LOOP
    BEGIN
      RAISE EXCEPTION 'oops';
    EXCEPTION
      WHEN raise_exception THEN n := n + 1;
    END;
  END LOOP;
  RAISE NOTICE '%', n;
END;
$$;
