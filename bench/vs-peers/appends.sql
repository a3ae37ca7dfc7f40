-- 100k string appends: 4 strings of 25000 one-character appends each.
DO $$
DECLARE
  s text;
  total bigint := 0;
BEGIN
  FOR j IN 1..4 LOOP
    s := '';
    FOR i IN 1..25000 LOOP
      s := s || 'x';
    END LOOP;
    total := total + length(s);
  END LOOP;
  RAISE NOTICE '%', total;
END;
$$;
