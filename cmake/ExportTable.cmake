# The export table of the 64-bit DLL, made from src/api/OrvoSoundDx.def, the one source of the
# export table, which is written for 32-bit Windows. x64 has one calling convention, so its
# functions carry no __stdcall decoration (InitSoundDx, not InitSoundDx@8), and the MSVC x64
# names of the stub class's members differ from the x86 ones in two marks: the member-call
# convention (x86 __thiscall "E"; x64 __cdecl "A", after the pointer mark "E" of a 64-bit
# `this`: "QAE" becomes "QEAA") and the same pointer mark on each reference ("AAV0@" becomes
# "AEAV0@", "ABV0@" becomes "AEBV0@").
#
#   orvo_def_for_x64(<out-var> <text of a module-definition file, or one name>)
function(orvo_def_for_x64 out text)
  string(REGEX REPLACE "(^|\n)([ \t]*[A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1\\2" text "${text}")
  string(REGEX REPLACE "(\\?\\?[0-9]COrvoSoundDx@@)QAE" "\\1QEAA" text "${text}")
  string(REPLACE "AAV0@" "AEAV0@" text "${text}")
  string(REPLACE "ABV0@" "AEBV0@" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The export table as the tests read it: the exports of the module-definition file `def` for
# an architecture of `bits` (32 or 64), in ordinal order, as "ordinal:name" items of `out`.
# Functions carry their plain names; the stub class's members their decorated MSVC names.
#
#   orvo_read_exports(<out-var> <def file> <bits>)
function(orvo_read_exports out def bits)
  file(READ "${def}" text)
  if(bits EQUAL 64)
    orvo_def_for_x64(text "${text}")
  endif()
  string(REGEX MATCHALL "\n[ \t]+[^ \t\n;][^\n]*@[0-9]+" lines "${text}")
  set(items "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^\n[ \t]+([^ \t\n]+)[^@\n]*(@[0-9]+[ \t]+)?@([0-9]+)$" _ "${line}")
    set(name "${CMAKE_MATCH_1}")
    set(ordinal "${CMAKE_MATCH_3}")
    string(REGEX REPLACE "^([A-Za-z_][A-Za-z0-9_]*)@[0-9]+$" "\\1" name "${name}")
    list(APPEND items "${ordinal}:${name}")
  endforeach()
  list(SORT items COMPARE NATURAL)
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

# Writes a C/C++ header that lists the exports for the tests, so that no test types the list:
#   ORVO_EXPORT_LIST(FUNCTION, MEMBER) expands FUNCTION(ordinal, name) for every function and
#   MEMBER(ordinal, "decorated name") for every stub class member, in ordinal order.
#
#   orvo_write_export_list(<def file> <bits> <header>)
function(orvo_write_export_list def bits header)
  orvo_read_exports(items "${def}" ${bits})
  set(body "")
  foreach(item IN LISTS items)
    string(REGEX MATCH "^([0-9]+):(.+)$" _ "${item}")
    set(ordinal "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(name MATCHES "^\\?")
      string(APPEND body "    MEMBER(${ordinal}, \"${name}\") \\\n")
    else()
      string(APPEND body "    FUNCTION(${ordinal}, ${name}) \\\n")
    endif()
  endforeach()
  set(content "// Written by the build from src/api/OrvoSoundDx.def (cmake/ExportTable.cmake): the library's
// exports in ordinal order, for the tests.
#pragma once

#define ORVO_EXPORT_LIST(FUNCTION, MEMBER) \\
${body}
")
  include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/WriteIfChanged.cmake")
  orvo_write_if_changed("${header}" "${content}")
endfunction()
