-- Fill a 1M-element array, then sum it.
DO $$
DECLARE
  t bigint[] := '{}';
  s bigint := 0;
BEGIN
  FOR i IN 1..1000000 LOOP
    t[i] := i;
  END LOOP;
  FOR i IN 1..1000000 LOOP
    s := s + t[i];
  END LOOP;
  RAISE NOTICE '%', s;
END;
$$;
