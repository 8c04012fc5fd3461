# Runs a generator into the build tree and compares what it wrote byte for
# byte with the committed file:
#   cmake -DPROGRAM=prog [-DARG=first-argument] -DOUT=written -DREF=committed
#         -DHINT="what to run and commit" -P ReproduceFile.cmake
# The generator is called as PROGRAM [ARG] OUT.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
execute_process(COMMAND ${PROGRAM} ${ARG} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARG} failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${REF} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${REF}: ${HINT}")
endif()
