# Runs velorin-bench --quick (path in BENCH) and fails unless it exits 0 and prints its table.
execute_process(COMMAND ${BENCH} --quick
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "velorin-bench --quick ended with ${status}:\n${errors}")
endif()
if(NOT output MATCHES "\\| Figure +\\| Measured +\\| Goal +\\| Verdict")
  message(FATAL_ERROR "velorin-bench --quick printed no table:\n${output}\n${errors}")
endif()
