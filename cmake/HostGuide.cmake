# Writes the host guide's table of exports from the export table (the module-definition
# file) and the public header, so that every export the DLL has appears in the guide with
# its ordinal, its calling convention and the bytes of its arguments, its result, its refusal
# result, its gate and its lock. The guide (GUIDE) holds the table between two marker lines;
# OUT receives the guide with a fresh table.
#
#   cmake -DDEF=src/api/OrvoSoundDx.def -DHEADER=<OrvoSoundDx.h> -DGUIDE=docs/hosts.md
#         -DOUT=<file> [-DSTRICT=ON] [-DPOINTER_BYTES=4] -P cmake/HostGuide.cmake
#
# The header documents each function in the comment above its declaration; the guide takes
# the sentence that begins "Returns", the text after "Refused:", and "Gated, API lock.",
# "Not gated, no lock." or "Not gated, device-opening lock.". With STRICT, an export that the
# header does not declare, or whose argument bytes differ from the @N of its name in the
# export table, is an error; without it its cells say "(see the header)". Run with OUT=docs/hosts.md to refresh the committed guide.
# POINTER_BYTES 8 writes the table of the 64-bit DLL: x64 member names (cmake/ExportTable.cmake),
# x64's one convention and 8-byte pointers; the argument bytes are still checked against the
# @N of the 32-bit names.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED POINTER_BYTES)
  set(POINTER_BYTES 4)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/ExportTable.cmake")
set(begin_marker "<!-- exports table: written by cmake/HostGuide.cmake from src/api/OrvoSoundDx.def and the header -->")
set(end_marker "<!-- end of exports table -->")

file(READ "${DEF}" def)
file(READ "${HEADER}" header)
file(READ "${GUIDE}" guide)
set(problems "")
set(unknown "(see the header)")

# The stub class's members: their form is fixed by the MSVC ABI, not by a declaration that
# a GNU build could parse.
if(POINTER_BYTES EQUAL 8)
  set(member_??0 "`COrvoSoundDx::COrvoSoundDx()`|x64: `this` in RCX|none|`this`, in RAX")
  set(member_??1 "`COrvoSoundDx::~COrvoSoundDx()`|x64: `this` in RCX|none|none")
  set(member_??4 "`COrvoSoundDx::operator=(const COrvoSoundDx &)`|x64: `this` in RCX, the argument in RDX|`const COrvoSoundDx *` (8)|`this`, in RAX")
else()
  set(member_??0 "`COrvoSoundDx::COrvoSoundDx()`|`__thiscall`: `this` in ECX|none|`this`, in EAX")
  set(member_??1 "`COrvoSoundDx::~COrvoSoundDx()`|`__thiscall`: `this` in ECX|none|none")
  set(member_??4 "`COrvoSoundDx::operator=(const COrvoSoundDx &)`|`__thiscall`: `this` in ECX, callee pops 4|`const COrvoSoundDx *` (4)|`this`, in EAX")
endif()

# The bytes an argument of `type` takes with pointers of `pointer` bytes ("" when unknown).
function(arg_bytes type pointer out)
  if(type MATCHES "\\*")
    set(${out} ${pointer} PARENT_SCOPE)
  elseif(type MATCHES "^(int|LONG|DWORD|UINT|BOOL|unsigned|unsigned int)$")
    set(${out} 4 PARENT_SCOPE)
  elseif(type MATCHES "^(HWND|OrvoSoundDxMessageHandler|size_t)$")
    set(${out} ${pointer} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# One sentence of a doc comment: from the start of the match to the first full stop that
# ends a sentence.
function(sentence text start out)
  string(FIND "${text}" "${start}" at)
  if(at EQUAL -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${text}" ${at} -1 rest)
  string(REGEX MATCH "^[^.]*(\\.[^ ][^.]*)*\\." found "${rest}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(rows "")
# Each entry: the exported name, perhaps "= internal name", and the ordinal.
string(REGEX MATCHALL "\n[ \t]*[^ \t\n;=]+([ \t]+=[ \t]*[A-Za-z_][A-Za-z0-9_]*)?[ \t]+@[0-9]+" entries "\n${def}")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "([^ \t\n]+)[^@]*@([0-9]+)$" _ "${entry}")
  set(name "${CMAKE_MATCH_1}")
  set(ordinal "${CMAKE_MATCH_2}")
  if(name MATCHES "^EXPORTS$|^LIBRARY$")
    continue()
  endif()
  if(name MATCHES "^(\\?\\?[0-9])COrvoSoundDx@@")
    set(key "member_${CMAKE_MATCH_1}")
    if(NOT DEFINED ${key})
      string(APPEND problems "${name}: a member the guide does not describe\n")
      continue()
    endif()
    string(REPLACE "|" ";" cells "${${key}}")
    list(GET cells 0 what)
    list(GET cells 1 convention)
    list(GET cells 2 arguments)
    list(GET cells 3 result)
    if(POINTER_BYTES EQUAL 8)
      orvo_def_for_x64(name "${name}")
    endif()
    string(APPEND rows "| ${ordinal} | `${name}`<br>${what} | ${convention} | ${arguments} | ${result} | runs | not gated | none |\n")
    continue()
  endif()

  # A __stdcall function: Name@N, exported as Name.
  if(NOT name MATCHES "^([A-Za-z_][A-Za-z0-9_]*)@([0-9]+)$")
    string(APPEND problems "${name}: not a __stdcall name (Name@bytes)\n")
    continue()
  endif()
  set(function "${CMAKE_MATCH_1}")
  set(def_bytes "${CMAKE_MATCH_2}")
  string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_ ]*[A-Za-z0-9_*]) ORVOSOUNDDX_API ${function}\\(([^)]*)\\);" prototype "${header}")
  if(NOT prototype)
    string(APPEND problems "${function}: exported as ordinal ${ordinal} but not declared in the header\n")
    string(APPEND rows "| ${ordinal} | `${function}` | `__stdcall` | ${unknown} | ${unknown} | ${unknown} | ${unknown} | ${unknown} |\n")
    continue()
  endif()
  set(return_type "${CMAKE_MATCH_1}")
  set(parameters "${CMAKE_MATCH_2}")

  # Arguments and their bytes, checked against the export table's @N.
  set(arguments "")
  set(total 0)
  string(STRIP "${parameters}" parameters)
  if(NOT parameters STREQUAL "void")
    string(REPLACE "," ";" parameters "${parameters}")
    foreach(parameter IN LISTS parameters)
      string(STRIP "${parameter}" parameter)
      string(REGEX REPLACE "[ \t]*[A-Za-z_][A-Za-z0-9_]*$" "" type "${parameter}")
      string(REGEX REPLACE "^.*[ *]([A-Za-z_][A-Za-z0-9_]*)$" "\\1" argument "${parameter}")
      arg_bytes("${type}" 4 bytes)
      if(bytes STREQUAL "")
        string(APPEND problems "${function}: size of argument type '${type}' unknown\n")
        set(bytes "?")
      else()
        math(EXPR total "${total} + ${bytes}")
        arg_bytes("${type}" ${POINTER_BYTES} bytes)
      endif()
      list(APPEND arguments "${argument}: `${type}` (${bytes})")
    endforeach()
  endif()
  if(NOT total EQUAL def_bytes)
    string(APPEND problems "${function}: the header's arguments take ${total} bytes, the export table says ${def_bytes}\n")
  endif()
  list(JOIN arguments "<br>" arguments)
  if(arguments STREQUAL "")
    set(arguments "none")
  endif()

  # The doc comment right above the declaration.
  string(FIND "${header}" "${prototype}" at)
  string(SUBSTRING "${header}" 0 ${at} before)
  string(FIND "${before}" "/*" comment_at REVERSE)
  string(SUBSTRING "${before}" ${comment_at} -1 comment)
  string(REGEX REPLACE "\n[ \t]*\\*+/?" " " comment "${comment}")
  string(REGEX REPLACE "^/\\*+|\\*/[ \t\n]*$" "" comment "${comment}")
  string(REGEX REPLACE "[ \t\n]+" " " comment "${comment}")

  if(return_type STREQUAL "void")
    set(result "none")
  else()
    sentence("${comment}" "Returns " returns)
    if(returns STREQUAL "")
      set(result "`${return_type}`")
    else()
      string(REGEX REPLACE "^Returns " "" returns "${returns}")
      set(result "`${return_type}`: ${returns}")
    endif()
  endif()
  if(comment MATCHES "Not gated, no lock\\.")
    set(gate "not gated")
    set(lock "none")
    set(refused "runs")
  elseif(comment MATCHES "Not gated, device-opening lock\\.")
    set(gate "not gated")
    set(lock "its own, around the device opening")
    set(refused "runs")
  elseif(comment MATCHES "Gated, API lock\\.")
    set(gate "gated")
    set(lock "API lock")
    sentence("${comment}" "Refused: " refused)
    string(REGEX REPLACE "^Refused: |\\.$" "" refused "${refused}")
    if(refused STREQUAL "")
      set(refused "${unknown}")
      string(APPEND problems "${function}: gated, but the header gives no 'Refused:' result\n")
    endif()
  else()
    set(gate "${unknown}")
    set(lock "${unknown}")
    set(refused "${unknown}")
    string(APPEND problems "${function}: the header says none of 'Gated, API lock.', 'Not gated, no lock.' and 'Not gated, device-opening lock.'\n")
  endif()
  if(POINTER_BYTES EQUAL 8)
    set(convention "x64")
  else()
    set(convention "`__stdcall`, callee pops ${def_bytes}")
  endif()
  string(APPEND rows "| ${ordinal} | `${function}` | ${convention} | ${arguments} | ${result} | ${refused} | ${gate} | ${lock} |\n")
endforeach()

set(table "${begin_marker}

| # | Export | Convention | Arguments: type (bytes) | Result | While not enabled | Gate | Lock |
|---|---|---|---|---|---|---|---|
${rows}${end_marker}")

string(FIND "${guide}" "${begin_marker}" begin_at)
string(FIND "${guide}" "${end_marker}" end_at)
if(begin_at EQUAL -1 OR end_at LESS begin_at)
  message(FATAL_ERROR "${GUIDE}: the exports table's marker lines are missing")
endif()
string(LENGTH "${end_marker}" end_length)
math(EXPR after_at "${end_at} + ${end_length}")
string(SUBSTRING "${guide}" 0 ${begin_at} head)
string(SUBSTRING "${guide}" ${after_at} -1 tail)

if(problems)
  if(STRICT)
    message(FATAL_ERROR "The exports table of the host guide:\n${problems}")
  endif()
  message(WARNING "The exports table of the host guide:\n${problems}")
endif()
# Written every time, so the build sees it newer than what it was made from.
file(WRITE "${OUT}" "${head}${table}${tail}")
