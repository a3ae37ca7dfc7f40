# Runs one conformance program through hvrun and compares its standard
# output with NAME.out; when NAME.err exists the run must fail (exit 1) with
# exactly that on standard error, otherwise it must succeed silently. FLAGS,
# when given, are passed to hvrun first.
set(run ${HVRUN})
if(EXISTS ${DIR}/${CASE}.sql)
  # A fresh database made by the setup script; the program runs on it.
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "HALVEC_DATA_DIR=${WORK}" ${HVSQL} /
                  INPUT_FILE ${DIR}/${CASE}.sql
                  OUTPUT_VARIABLE setup ERROR_VARIABLE setupErr RESULT_VARIABLE setupRc)
  if(NOT setupRc EQUAL 0)
    message(FATAL_ERROR "setup script failed (${setupRc}):\n${setup}${setupErr}")
  endif()
  set(run ${CMAKE_COMMAND} -E env "HALVEC_DATA_DIR=${WORK}" ${HVRUN} --db /)
endif()
execute_process(COMMAND ${run} ${FLAGS} ${CASE}.hvs
                WORKING_DIRECTORY ${DIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${DIR}/${CASE}.out want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "standard output differs\n--- got ---\n${out}--- want ---\n${want}--- stderr ---\n${err}")
endif()
if(EXISTS ${DIR}/${CASE}.err)
  file(READ ${DIR}/${CASE}.err wantErr)
  if(NOT rc EQUAL 1 OR NOT err STREQUAL wantErr)
    message(FATAL_ERROR "expected exit 1 with\n${wantErr}got exit ${rc} with\n${err}")
  endif()
elseif(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "expected a clean run, got exit ${rc} with\n${err}")
endif()
