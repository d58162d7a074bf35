# The LV2 DSP module's binary interface as a host's loader sees it, checked as the plug-in
# module's (test_plugin_binary.cmake): it exports lv2_descriptor and nothing else, contains no
# stream code, and needs no library beyond the C library, the mathematical library and
# FreeType (its C++ runtime is linked in; the sanitizer runtimes come with a sanitized build).
#   cmake -DMODULE=<file> -DNM=... -DREADELF=... [-DSANITIZE=<list>] -P test_lv2_binary.cmake
set(WINDOWS OFF)
set(want_exports lv2_descriptor)
set(more_needed "libfreetype\\.so\\.6")
set(more_needed_names "libfreetype")
set(checked "lv2 binary")
include(${CMAKE_CURRENT_LIST_DIR}/test_plugin_binary.cmake)
