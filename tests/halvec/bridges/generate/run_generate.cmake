# GENERATE_FOREIGN end to end: make.hvs writes the package into OUT (hvrun
# --units-dir), hvc compiles the two units, and use.hvs calls the library
# through them. Each step's output must be exactly its .out file.
function(check what rc out want)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
    message(FATAL_ERROR "${what}: exit ${rc}\n--- got ---\n${out}--- want ---\n${want}")
  endif()
endfunction()
file(REMOVE_RECURSE ${OUT} "${DIR}/it's")
file(CREATE_LINK ${LIBDIR} "${DIR}/it's" SYMBOLIC)
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${HVRUN} --units-dir ${OUT} ${DIR}/make.hvs OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${DIR}/make.out want)
check("make.hvs" "${rc}" "${out}${err}" "${want}")
execute_process(COMMAND ${HVC} ${OUT}/QZFFT.hvs ${OUT}/QZFFT_body.hvs OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
check("hvc" "${rc}" "${out}" "")
execute_process(COMMAND ${HVRUN} ${OUT}/QZFFT.hvs ${OUT}/QZFFT_body.hvs ${DIR}/use.hvs
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${DIR}/use.out want)
check("use.hvs" "${rc}" "${out}${err}" "${want}")
