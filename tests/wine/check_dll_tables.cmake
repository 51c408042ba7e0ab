# Checks the shipped DLL on the Linux side: its export table holds exactly the first sixteen
# names at ordinals 1 to 16 and the later ones after them, and it imports system DLLs only
# (no MinGW runtime DLL). The stub class's members carry the MSVC names of the DLL's
# architecture (BITS 32: x86, 64: x64), and the DLL is of that architecture.
# The expected table is read from the module-definition file (DEF) with cmake/ExportTable.cmake.
# Run as: cmake -DOBJDUMP=<objdump> -DDLL=<OrvoSoundDx.dll> -DDEF=<OrvoSoundDx.def> -DBITS=<32|64>
#         -P check_dll_tables.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/ExportTable.cmake")
if(BITS EQUAL 64)
  set(format pei-x86-64)
elseif(BITS EQUAL 32)
  set(format pei-i386)
else()
  message(FATAL_ERROR "BITS must be 32 or 64, not '${BITS}'")
endif()
# "ordinal:name" in ordinal order, from the module-definition file.
orvo_read_exports(wanted "${DEF}" ${BITS})
set(expected_exports "")
foreach(item IN LISTS wanted)
  string(REGEX REPLACE "^[0-9]+:" "" name "${item}")
  list(APPEND expected_exports "${name}")
endforeach()
# The promise to hosts, which no edit of the module-definition file may break: ordinals 1 to
# 16 keep these names (written for 32-bit Windows; the 64-bit names follow from them).
set(promised
  1:InitSoundDx 2:LoadSoundDx 3:PlaySoundDx 4:PlaySoundLoopDx 5:PlayStopDx 6:PlayStopLoopDx 7:PlayClearDx
  8:PlayGetStatusDx 9:PlayPanDx 10:PlayVolumeDx 11:PlayPitchDx 12:ChgSoundSeiteki 13:SetCutVoice
  "14:??0COrvoSoundDx@@QAE@XZ" "15:??1COrvoSoundDx@@QAE@XZ" "16:??4COrvoSoundDx@@QAEAAV0@ABV0@@Z")
if(BITS EQUAL 64)
  orvo_def_for_x64(promised "${promised}")
endif()
list(SUBLIST wanted 0 16 first16)
if(NOT first16 STREQUAL promised)
  message(FATAL_ERROR "the module-definition file breaks ordinals 1 to 16:\n  has      ${first16}\n  promised ${promised}")
endif()
list(LENGTH expected_exports export_count)
# The highest ordinal: ordinals the file leaves free between the exports stay free.
list(GET wanted -1 last_item)
string(REGEX REPLACE ":.*$" "" last_ordinal "${last_item}")
# Lower case; anything else, above all libgcc_s, libstdc++ and libwinpthread, fails.
set(system_dlls kernel32.dll user32.dll gdi32.dll advapi32.dll ntdll.dll msvcrt.dll ucrtbase.dll
  dsound.dll winmm.dll ole32.dll oleaut32.dll shell32.dll ws2_32.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()
set(failures "")

if(NOT dump MATCHES "file format ${format}\n")
  string(REGEX MATCH "file format [^\n]*" seen "${dump}")
  string(APPEND failures "${seen}; expected ${format}\n")
endif()

# Ordinals 1 to the last export and no others (objdump lists only the ordinals that hold one).
string(REGEX MATCH "Ordinal Base ([0-9]+)" _ "${dump}")
set(base "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\+base\\[ *[0-9]+\\]" slots "${dump}")
list(LENGTH slots slot_count)
if(NOT base EQUAL 1 OR NOT slot_count EQUAL export_count)
  string(APPEND failures "ordinals: base ${base}, ${slot_count} entries; expected ${export_count} from 1 to ${last_ordinal}\n")
endif()

# Every name at its ordinal: the name table lists each name with its slot (ordinal - base).
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
string(SUBSTRING "${dump}" ${at} -1 names_part)
string(REGEX MATCH "Table\n(([ \t]+\\[ *[0-9]+\\] [^\n]+\n)*)" _ "${names_part}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${CMAKE_MATCH_1}")
set(found "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "^\\[ *([0-9]+)\\] (.+)$" _ "${entry}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
  string(STRIP "${CMAKE_MATCH_2}" name)
  list(APPEND found "${ordinal}:${name}")
endforeach()
list(SORT found COMPARE NATURAL)
list(SORT wanted COMPARE NATURAL)
if(NOT found STREQUAL wanted)
  string(APPEND failures "exports by ordinal:\n  found  ${found}\n  wanted ${wanted}\n")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  string(APPEND failures "no import table found\n")
endif()
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
    string(APPEND failures "imports ${dll}, which is not a system DLL\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${DLL}:\n${failures}")
endif()
list(TRANSFORM imports REPLACE "^DLL Name: " "")
list(JOIN imports ", " import_list)
message(STATUS "${export_count} exports at ordinals 1 to ${last_ordinal}; imports ${import_list}")
