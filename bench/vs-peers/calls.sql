-- 1M procedure calls with an INOUT parameter.
CREATE PROCEDURE bump(INOUT x bigint) LANGUAGE plpgsql AS $$
BEGIN
  x := x + 1;
END;
$$;
DO $$
DECLARE
  n bigint := 0;
BEGIN
  FOR i IN 1..1000000 LOOP
    CALL bump(n);
  END LOOP;
  RAISE NOTICE '%', n;
END;
$$;
