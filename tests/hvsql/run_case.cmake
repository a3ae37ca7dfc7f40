# Runs one hvsql transcript: NAME.sql on a fresh data directory, its output
# compared with NAME.out and its exit status with NAME.rc (0 when absent).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "HALVEC_DATA_DIR=${WORK}" ${HVSQL} /
                INPUT_FILE ${DIR}/${CASE}.sql
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${DIR}/${CASE}.out want)
set(wantRc 0)
if(EXISTS ${DIR}/${CASE}.rc)
  file(STRINGS ${DIR}/${CASE}.rc wantRc LIMIT_COUNT 1)
endif()
if(NOT out STREQUAL want OR NOT rc EQUAL wantRc)
  message(FATAL_ERROR "exit ${rc} (expected ${wantRc})\n--- got ---\n${out}--- want ---\n${want}--- stderr ---\n${err}")
endif()
