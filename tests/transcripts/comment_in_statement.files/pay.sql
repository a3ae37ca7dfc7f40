UPDATE pay SET amt = amt * 2 -- doubled
 WHERE id = 1;
SELECT id, amt -- from the file
  FROM pay
 WHERE amt > 20;
