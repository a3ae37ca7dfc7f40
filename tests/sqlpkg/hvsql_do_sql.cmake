# hvsql runs a block that calls DO_SQL without naming its package; the table
# the call creates then takes a row and answers a query.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/in.sql" "BEGIN\n  DO_SQL('CREATE TABLE t (x NUMBER)');\nEND;\n/\nINSERT INTO t VALUES (42);\nSELECT x FROM t;\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "HALVEC_DATA_DIR=${WORK}" ${HVSQL} /
                INPUT_FILE ${WORK}/in.sql
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(STRIP "${out}" out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "42$" OR NOT err STREQUAL "")
  message(FATAL_ERROR "exit ${rc}\n--- stdout ---\n${out}\n--- stderr ---\n${err}")
endif()
