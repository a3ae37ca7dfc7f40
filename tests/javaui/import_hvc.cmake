# The importer's packages for java.lang.Math, compiled by hvc: both units of
# the file compile, with no messages.
execute_process(COMMAND ${JAVA} -cp ${JAR} quorin.tbz.javaImporter.JavaToHALVEC java.lang.Math
                OUTPUT_VARIABLE units ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the importer failed (${rc}): ${err}")
endif()
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/math.hvs "${units}")
execute_process(COMMAND ${HVC} math.hvs WORKING_DIRECTORY ${DIR}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "hvc failed (${rc}):\n${out}${err}")
endif()
