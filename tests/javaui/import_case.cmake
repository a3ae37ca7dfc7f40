# The Java importer's package for a class, then a block calling through it,
# run by hvrun: the output must be NAME.out.
execute_process(COMMAND ${JAVA} -cp ${JAR} quorin.tbz.javaImporter.JavaToHALVEC ${CLASS}
                OUTPUT_VARIABLE units ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the importer failed (${rc}): ${err}")
endif()
file(READ ${SRC}/${CASE}.hvs block)
file(MAKE_DIRECTORY ${DIR})
file(WRITE ${DIR}/${CASE}.hvs "${units}${block}")
configure_file(${SRC}/${CASE}.out ${DIR}/${CASE}.out COPYONLY)
include(${SRC}/../halvec/run_case.cmake)
