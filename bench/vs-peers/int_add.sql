-- 10M integer additions in a loop.
DO $$
DECLARE
  s bigint := 0;
BEGIN
  FOR i IN 1..10000000 LOOP
    s := s + i;
  END LOOP;
  RAISE NOTICE '%', s;
END;
$$;
