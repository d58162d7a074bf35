# Checks of the Windows test runner itself, so that a green Windows build means the test
# programs really ran: a probe (wine-probe.cpp) must start with the build's pointer width,
# open a window, and have its exit status and a crash reach CTest as they are.
#
# Included from tests/CMakeLists.txt in the cross builds. Also a script, which runs the probe
# through the emulator and checks the exit status:
#   cmake -DEMULATOR=... -DPROBE=... -DARGS="exit 3" -DEXPECT=3|nonzero -P ZTWineProbe.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  separate_arguments(args UNIX_COMMAND "${ARGS}")
  execute_process(COMMAND ${EMULATOR} ${PROBE} ${args} RESULT_VARIABLE rc TIMEOUT 120)
  message("wine-probe ${ARGS}: exit status ${rc}")
  if(EXPECT STREQUAL "nonzero")
    if(rc STREQUAL "0" OR NOT rc MATCHES "^[0-9]+$")
      message(FATAL_ERROR "expected a failing exit status, got '${rc}'")
    endif()
  elseif(NOT rc STREQUAL EXPECT)
    message(FATAL_ERROR "expected exit status ${EXPECT}, got '${rc}'")
  endif()
  return()
endif()

if(NOT (CMAKE_CROSSCOMPILING AND WIN32))
  return()
endif()

add_executable(wine_probe ${CMAKE_CURRENT_LIST_DIR}/wine-probe.cpp)
target_link_libraries(wine_probe PRIVATE user32 gdi32)

# Wine ends with status 0 when it cannot start a program at all (a 32-bit one without
# wine32, say): the probe's own output is the proof that it ran.
math(EXPR zt_pointer_bits "${CMAKE_SIZEOF_VOID_P} * 8")
add_test(NAME wine_runs_${zt_pointer_bits}_bit COMMAND wine_probe bits ${zt_pointer_bits})
set_tests_properties(wine_runs_${zt_pointer_bits}_bit PROPERTIES
  PASS_REGULAR_EXPRESSION "pointer bits: ${zt_pointer_bits}\n")
add_test(NAME wine_opens_a_window COMMAND wine_probe window)
set_tests_properties(wine_opens_a_window PROPERTIES
  PASS_REGULAR_EXPRESSION "pixel set 0x[0-9a-f]+, read 0x[0-9a-f]+, equal\n")
foreach(check "exit 3|3" "crash|nonzero")
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 probe_args)
  list(GET check 1 expect)
  string(REPLACE " " "_" name "${probe_args}")
  add_test(NAME wine_status_${name}
    COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            "-DPROBE=$<TARGET_FILE:wine_probe>" "-DARGS=${probe_args}" -DEXPECT=${expect}
            -P ${CMAKE_CURRENT_LIST_FILE})
endforeach()
