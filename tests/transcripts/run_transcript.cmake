# Runs one transcript: halvec reads NAME.hvs on standard input in a fresh
# data directory (also the working directory, so files it writes stay
# there); standard output must equal NAME.out, the exit status NAME.rc.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
file(GLOB extra "${DIR}/${CASE}_*.hvd")
foreach(f ${extra})
  file(COPY ${f} DESTINATION ${WORK})
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "HALVEC_DATA_DIR=${WORK}/data" "HOME=${WORK}" ${HALVEC}
                INPUT_FILE ${DIR}/${CASE}.hvs
                WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${DIR}/${CASE}.out want)
if(NOT out STREQUAL want)
  message(FATAL_ERROR "standard output differs\n--- got ---\n${out}--- want ---\n${want}--- stderr ---\n${err}")
endif()
set(wantRc 0)
if(EXISTS ${DIR}/${CASE}.rc)
  file(STRINGS ${DIR}/${CASE}.rc wantRc)
endif()
if(NOT rc EQUAL wantRc)
  message(FATAL_ERROR "expected exit ${wantRc}, got ${rc}\n${err}")
endif()
if(EXISTS ${DIR}/${CASE}.log.want)
  file(READ ${WORK}/${CASE}.log got)
  file(READ ${DIR}/${CASE}.log.want wantLog)
  if(NOT got STREQUAL wantLog)
    message(FATAL_ERROR "log differs\n--- got ---\n${got}--- want ---\n${wantLog}")
  endif()
endif()
