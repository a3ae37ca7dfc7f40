-- 1M NUMBER multiply-adds with a fractional factor.
DO $$
DECLARE
  acc numeric := 0;
  x numeric := 1.25;
BEGIN
  FOR i IN 1..1000000 LOOP
    acc := acc + i * x;
  END LOOP;
  RAISE NOTICE '%', trim_scale(acc);
END;
$$;
