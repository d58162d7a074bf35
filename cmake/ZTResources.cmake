# zt_resources(<target> <type> <name> <file> [<type> <name> <file> ...])
#
# Embeds data resources into a binary. On Windows they become real module resources through a
# generated .rc script; elsewhere a generated source holds them as a table of byte arrays,
# which the posix resource lookup walks.
set(ZT_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZTEmbed.cmake)

function(zt_resources target)
  set(args ${ARGN})
  list(LENGTH args n)
  math(EXPR rem "${n} % 3")
  if(NOT rem EQUAL 0 OR n EQUAL 0)
    message(FATAL_ERROR "zt_resources(${target}): expected triplets of type, name and file")
  endif()
  set(files "")
  set(manifest "")
  set(rc "")
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET args ${i} type)
    list(GET args ${j} name)
    list(GET args ${k} file)
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND files "${file}")
    string(APPEND manifest "${type}\n${name}\n${file}\n")
    # The resource compiler stores names in upper case but reads some upper-case words (ALT)
    # as keywords, and a quoted name would join the previous line's file name: so the name
    # is written capitalised ("Alt"), which is no keyword and is stored as "ALT".
    string(SUBSTRING "${name}" 0 1 head)
    string(SUBSTRING "${name}" 1 -1 rest)
    string(TOLOWER "${rest}" rest)
    string(APPEND rc "${head}${rest} ${type} \"${file}\"\n")
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_res)
  if(WIN32)
    file(WRITE ${dir}/resources.rc "${rc}")
    target_sources(${target} PRIVATE ${dir}/resources.rc)
    set_source_files_properties(${dir}/resources.rc PROPERTIES OBJECT_DEPENDS "${files}")
  else()
    file(WRITE ${dir}/manifest.txt "${manifest}")
    add_custom_command(
      OUTPUT ${dir}/resources.cpp
      COMMAND ${CMAKE_COMMAND} -DMANIFEST=${dir}/manifest.txt -DOUT=${dir}/resources.cpp
              -P ${ZT_EMBED_SCRIPT}
      DEPENDS ${files} ${dir}/manifest.txt ${ZT_EMBED_SCRIPT}
      COMMENT "Embedding resources of ${target}")
    target_sources(${target} PRIVATE ${dir}/resources.cpp)
  endif()
endfunction()
