# Runs one transcript: halvec reads NAME.hvs on standard input in a fresh
# data directory (also the working directory, so files it writes stay
# there); standard output must equal NAME.out, the exit status NAME.rc, and
# NAME.log (when NAME.log.want exists) that file. Neither the output nor any
# file the run writes may hold a line of NAME.secret (when it exists).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data")
file(GLOB extra "${DIR}/${CASE}_*.hvd")
foreach(f ${extra})
  file(COPY ${f} DESTINATION ${WORK})
endforeach()
# NAME.files/ holds further files and folders the case reads.
if(IS_DIRECTORY "${DIR}/${CASE}.files")
  file(COPY "${DIR}/${CASE}.files/" DESTINATION ${WORK})
endif()
file(GLOB_RECURSE given "${WORK}/*")
# NAME.env holds further environment settings, one NAME=VALUE a line.
set(settings)
if(EXISTS ${DIR}/${CASE}.env)
  file(STRINGS ${DIR}/${CASE}.env settings)
endif()
# NAME.args holds arguments given to halvec, one a line (command files).
set(arguments)
if(EXISTS ${DIR}/${CASE}.args)
  file(STRINGS ${DIR}/${CASE}.args arguments)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "HALVEC_DATA_DIR=${WORK}/data" "HOME=${WORK}" ${settings} ${HALVEC}
                        ${arguments}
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
if(EXISTS ${DIR}/${CASE}.secret)
  file(STRINGS ${DIR}/${CASE}.secret secrets)
  # Every file the run wrote (the case's own input files hold the secret).
  file(GLOB_RECURSE left "${WORK}/*")
  if(given)
    list(REMOVE_ITEM left ${given})
  endif()
  foreach(secret ${secrets})
    string(FIND "${out}${err}" "${secret}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "the secret ${secret} was shown")
    endif()
    foreach(f ${left})
      file(STRINGS ${f} hits REGEX "${secret}")
      if(hits)
        message(FATAL_ERROR "the secret ${secret} is in ${f}")
      endif()
    endforeach()
  endforeach()
endif()
if(EXISTS ${DIR}/${CASE}.log.want)
  file(READ ${WORK}/${CASE}.log got)
  file(READ ${DIR}/${CASE}.log.want wantLog)
  if(NOT got STREQUAL wantLog)
    message(FATAL_ERROR "log differs\n--- got ---\n${got}--- want ---\n${wantLog}")
  endif()
endif()
