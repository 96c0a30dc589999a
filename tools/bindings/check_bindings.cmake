# Fails when the committed bindings differ from a fresh generation.
execute_process(COMMAND ${GENERATOR} ${FRESH} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the bindings generator failed (${status})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${FRESH} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "web/src/shell/bindings.ts is stale or missing: it differs from what the shell's "
                      "descriptions generate. Regenerate it with\n    cmake --build build --target bindings\n"
                      "and commit the result.")
endif()
