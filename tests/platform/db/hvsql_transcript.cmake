# Runs hvsql on a script in a fresh data directory and compares its output
# and exit status with the expected ones. "@USER@" in both files stands for
# the database user of the operating-system user running the test.
# -DHVSQL=<binary> -DINPUT=<script> -DEXPECTED=<output> -DWORK=<dir>
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND id -un OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE)
string(TOUPPER "${user}" user)

function(check name connect input expected_text expected_rc)
  file(WRITE "${WORK}/${name}.sql" "${input}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "HALVEC_DATA_DIR=${WORK}/data" "${HVSQL}" ${connect}
    INPUT_FILE "${WORK}/${name}.sql"
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT out STREQUAL expected_text OR NOT rc STREQUAL expected_rc)
    message(FATAL_ERROR "${name}: exit ${rc} (expected ${expected_rc})\n--- got\n${out}--- expected\n${expected_text}")
  endif()
endfunction()

file(READ "${INPUT}" script)
file(READ "${EXPECTED}" expected)
string(REPLACE "@USER@" "${user}" script "${script}")
string(REPLACE "@USER@" "${user}" expected "${expected}")
check(transcript "/" "${script}" "${expected}" 1)
check(clean "/" "select count(*) from ${user}.T;\n" "2\n" 0)
check(baddb "/@../x" "select 1;\n"
      "ERROR 12002: database cannot be opened: a database name is letters, digits, '_', '-' and '.', not starting with '.'\n" 1)
check(version "--version" "" "Halvec Database Release 8.1.7.0.0 - Production\n" 0)
check(nouser "nobody/secret" "select 1;\n"
      "ERROR 1017: invalid user name or password; logon denied\n" 1)
# A user granted nothing is refused at logon; granted CREATE SESSION alone,
# it logs on and creates nothing.
check(carol_made "/" "create user carol identified by cpw;\n" "" 0)
check(carol_refused "carol/cpw" "select user from dual;\n"
      "ERROR 1045: user CAROL lacks CREATE SESSION privilege; logon denied\n" 1)
check(carol_granted "/" "grant create session to carol;\n" "" 0)
check(carol_session "carol/cpw" "select user from dual;\ncreate table ct(a number);\n"
      "CAROL\nERROR 1031: insufficient privileges: CREATE TABLE\n" 1)
