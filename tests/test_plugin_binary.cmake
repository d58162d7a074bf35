# The plug-in module's binary interface as a host's loader sees it, read with the toolchain's
# own tools: exactly the entry names hosts look for (and the module handle on Windows) are
# exported, and a Linux module needs no library beyond the C library, the mathematical
# library, FreeType and libxcb with its MIT-SHM extension (its C++ runtime is linked in).
#   cmake -DMODULE=<file> -DWINDOWS=<bool> -DOBJDUMP=... -DNM=... -DREADELF=...
#         [-DSANITIZE=<list>] -P test_plugin_binary.cmake
# Another Linux module is checked alike by a script that sets want_exports, more_needed (the
# libraries it may need beyond libc and libm, a regular expression), more_needed_names and
# checked, then includes this one (test_lv2_binary.cmake).
if(NOT DEFINED want_exports)
  if(WINDOWS)
    set(want_exports MAIN VSTPluginMain _MAIN _VSTPluginMain hInstance main)
  else()
    set(want_exports VSTPluginMain main)
  endif()
  set(more_needed "libfreetype\\.so\\.6|libxcb\\.so\\.1|libxcb-shm\\.so\\.0")
  set(more_needed_names "libfreetype, libxcb and libxcb-shm")
  set(checked "plugin binary")
endif()

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${status}): ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(exports "")
if(WINDOWS)
  # objdump -p lists the names under "[Ordinal/Name Pointer] Table", one "[ n] name" a line.
  run(dump ${OBJDUMP} -p ${MODULE})
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)*" table "${dump}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
  foreach(row ${rows})
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${row}")
    list(APPEND exports "${name}")
  endforeach()
else()
  run(dump ${NM} -D --defined-only ${MODULE})
  string(REGEX MATCHALL "[^\n]+" rows "${dump}")
  foreach(row ${rows})
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${row}")
    list(APPEND exports "${name}")
  endforeach()
endif()
list(SORT exports)
list(SORT want_exports)
if(NOT exports STREQUAL want_exports)
  message(FATAL_ERROR "${MODULE} exports '${exports}', expected exactly '${want_exports}'")
endif()
message(STATUS "exports: ${exports}")

# The plug-in never starts a stream: none of the stream back ends is linked into it, and on
# Windows it imports neither the wave interface nor anything of ASIO's COM.
run(symbols ${NM} ${MODULE})
if(symbols MATCHES "ZT_Rts")
  string(REGEX MATCH "[^\n]*ZT_Rts[^\n]*" first "${symbols}")
  message(FATAL_ERROR "${MODULE} contains the stream code: ${first}")
endif()
if(WINDOWS)
  string(REGEX MATCHALL "DLL Name: [^\n]+" imported "${dump}")
  string(TOLOWER "${imported}" imported)
  if(imported MATCHES "winmm|ksuser|ole32")
    message(FATAL_ERROR "${MODULE} imports ${imported}")
  endif()
endif()

if(NOT WINDOWS)
  set(allowed "^(libc\\.so\\.6|libm\\.so\\.6|${more_needed}|ld-linux[-a-z0-9_.]*\\.so\\.[0-9]+)$")
  if(SANITIZE)
    # The sanitizer runtimes come with a sanitized build.
    set(allowed "${allowed}|^lib(a|ub|t)san\\.so\\.[0-9]+$")
  endif()
  run(dynamic ${READELF} -d ${MODULE})
  string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed "${dynamic}")
  set(libraries "")
  foreach(entry ${needed})
    string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" lib "${entry}")
    list(APPEND libraries ${lib})
    if(NOT lib MATCHES "${allowed}")
      message(FATAL_ERROR "${MODULE} needs ${lib}; it may need only libc, libm, ${more_needed_names}")
    endif()
  endforeach()
  message(STATUS "needs: ${libraries}")
endif()
message(STATUS "${checked}: 1 passed, 0 failed")
