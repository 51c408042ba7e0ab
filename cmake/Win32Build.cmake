# The product: OrvoSoundDx.dll for 32-bit Windows, its import libraries and public header,
# their install tree, CMake package and release archive, plus the Windows test programs
# that run under Wine.

# Which Windows the build is for, in this one place: the 32-bit DLL (win32 preset) or the
# 64-bit one (win64 preset), from the same sources. Everything below that differs between the
# two takes its value from here.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ORVO_BITS 32)
  set(ORVO_PACKAGE_ARCH win32)                 # release archive: OrvoSoundDx-<version>-win32.zip
  set(ORVO_LLVM_DLLTOOL_MACHINE i386)          # llvm-dlltool -m, for the MSVC import library
  set(ORVO_MSVC_MACHINE x86)                   # lld-link /machine, for MSVC-ABI test hosts
  set(ORVO_MSVC_TARGET i686-pc-windows-msvc)   # clang --target, for MSVC-ABI test hosts
elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(ORVO_BITS 64)
  set(ORVO_PACKAGE_ARCH win64)
  set(ORVO_LLVM_DLLTOOL_MACHINE i386:x86-64)
  set(ORVO_MSVC_MACHINE x64)
  set(ORVO_MSVC_TARGET x86_64-pc-windows-msvc)
else()
  message(FATAL_ERROR "OrvoSoundDx.dll is built for 32-bit or 64-bit Windows, not for pointers of ${CMAKE_SIZEOF_VOID_P} bytes.")
endif()

enable_language(RC)
include(GNUInstallDirs)

# The version resource that Windows shows in the DLL's properties.
configure_file(cmake/OrvoSoundDx.rc.in "${CMAKE_BINARY_DIR}/OrvoSoundDx.rc" @ONLY)

# The export table: src/api/OrvoSoundDx.def is its one source, written for 32-bit Windows; the
# 64-bit DLL's table is made from it (cmake/ExportTable.cmake).
include(cmake/ExportTable.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS src/api/OrvoSoundDx.def)
file(READ src/api/OrvoSoundDx.def orvo_def)
if(ORVO_PACKAGE_ARCH STREQUAL "win64")
  orvo_def_for_x64(orvo_def "${orvo_def}")
  string(REGEX REPLACE "^(;[^\n]*\n)+" "; The export table of the 64-bit OrvoSoundDx.dll, made from src/api/OrvoSoundDx.def.\n"
         orvo_def "${orvo_def}")
  set(ORVO_LINK_DEF "${CMAKE_BINARY_DIR}/OrvoSoundDx-x64.def")
  orvo_write_if_changed("${ORVO_LINK_DEF}" "${orvo_def}")
else()
  set(ORVO_LINK_DEF "${CMAKE_SOURCE_DIR}/src/api/OrvoSoundDx.def")
endif()
# The members' names that must come out, checked here, so that a change to the source table
# that the rules of cmake/ExportTable.cmake do not carry over stops the build instead of
# shipping wrong names.
if(ORVO_PACKAGE_ARCH STREQUAL "win64")
  set(orvo_member_names "??0COrvoSoundDx@@QEAA@XZ" "??1COrvoSoundDx@@QEAA@XZ" "??4COrvoSoundDx@@QEAAAEAV0@AEBV0@@Z")
else()
  set(orvo_member_names "??0COrvoSoundDx@@QAE@XZ" "??1COrvoSoundDx@@QAE@XZ" "??4COrvoSoundDx@@QAEAAV0@ABV0@@Z")
endif()
set(orvo_ordinal 14)
foreach(orvo_member IN LISTS orvo_member_names)
  string(FIND "${orvo_def}" "\n    ${orvo_member} = " orvo_at)
  set(orvo_line "")
  if(NOT orvo_at EQUAL -1)
    string(SUBSTRING "${orvo_def}" ${orvo_at} -1 orvo_line)
    string(REGEX MATCH "^\n[^\n]*" orvo_line "${orvo_line}")
  endif()
  if(NOT orvo_line MATCHES " @${orvo_ordinal}$")
    message(FATAL_ERROR "${ORVO_LINK_DEF}: no ${orvo_member} at ordinal ${orvo_ordinal}")
  endif()
  math(EXPR orvo_ordinal "${orvo_ordinal} + 1")
endforeach()

add_library(OrvoSoundDx SHARED ${orvo_engine_sources} "${ORVO_LINK_DEF}" "${CMAKE_BINARY_DIR}/OrvoSoundDx.rc")
target_include_directories(OrvoSoundDx PUBLIC "${ORVO_PUBLIC_INCLUDE_DIR}" PRIVATE src)
target_link_libraries(OrvoSoundDx PRIVATE dsound winmm user32 kernel32)
# Self-contained: the C and C++ runtimes and winpthread are linked in, so the DLL imports
# system DLLs only.
target_link_options(OrvoSoundDx PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)
# The 32-bit runtime's frame-table registration goes through src/platform/win32/frame_registry.cpp,
# which gives back the lock the unwinder makes for it at every load (the Wine tests build a
# stand-in DLL the same way).
set(ORVO_FRAME_REGISTRY_LINK_OPTIONS "")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ORVO_FRAME_REGISTRY_LINK_OPTIONS -Wl,--wrap=__register_frame_info -Wl,--wrap=__deregister_frame_info)
endif()
target_link_options(OrvoSoundDx PRIVATE ${ORVO_FRAME_REGISTRY_LINK_OPTIONS})
set_target_properties(OrvoSoundDx PROPERTIES PREFIX "" OUTPUT_NAME OrvoSoundDx IMPORT_PREFIX "lib"
                                             IMPORT_SUFFIX ".dll.a")
orvo_warnings(OrvoSoundDx)


# The module-definition file that hosts make import libraries from: the DLL's export table
# with the names a host's compiler emits, the stub class's members under their MSVC names.
# It is made from the export table above by dropping the internal names that the DLL's
# members are defined under.
string(REGEX REPLACE "^(;[^\n]*\n)+" "" orvo_def "${orvo_def}")
string(REGEX REPLACE " = [A-Za-z_][A-Za-z0-9_]* @" " @" orvo_def "${orvo_def}")
if(ORVO_PACKAGE_ARCH STREQUAL "win64")
  set(orvo_def_names "; The functions are listed under their plain names, as the DLL exports them (x64 has one
; calling convention and no __stdcall decoration); make import libraries like this:")
else()
  set(orvo_def_names "; The functions are listed under their __stdcall names (argument bytes after the @); the DLL
; exports them without the @N, so make import libraries with -k (kill-at), e.g.")
endif()
set(ORVO_IMPORT_DEF "${CMAKE_BINARY_DIR}/OrvoSoundDx-imports.def")
orvo_write_if_changed("${ORVO_IMPORT_DEF}"
"; OrvoSoundDx ${PROJECT_VERSION}: the export table of the ${ORVO_BITS}-bit OrvoSoundDx.dll, for making import libraries.
${orvo_def_names}
;   llvm-dlltool -m ${ORVO_LLVM_DLLTOOL_MACHINE} -k -d OrvoSoundDx.def -D OrvoSoundDx.dll -l OrvoSoundDx.lib
; The stub class's members are listed under their exact MSVC names.
${orvo_def}")

# The GNU import library replaces the one the linker wrote. Made in the DLL's folder from a
# relative name, so no path of this machine ends up in its symbols.
add_custom_command(TARGET OrvoSoundDx POST_BUILD
  COMMAND "${CMAKE_DLLTOOL}" -d "${ORVO_IMPORT_DEF}" -D OrvoSoundDx.dll -k -l "$<TARGET_LINKER_FILE_NAME:OrvoSoundDx>"
  WORKING_DIRECTORY "$<TARGET_LINKER_FILE_DIR:OrvoSoundDx>"
  VERBATIM)

# The MSVC-format import library, for MSVC and other MSVC-ABI toolchains.
find_program(ORVO_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
set(ORVO_MSVC_IMPLIB "${CMAKE_BINARY_DIR}/OrvoSoundDx.lib")
add_custom_command(OUTPUT "${ORVO_MSVC_IMPLIB}"
  COMMAND "${ORVO_LLVM_DLLTOOL}" -m ${ORVO_LLVM_DLLTOOL_MACHINE} -k -d "${ORVO_IMPORT_DEF}" -D OrvoSoundDx.dll
          -l OrvoSoundDx.lib
  DEPENDS "${ORVO_IMPORT_DEF}"
  WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
  COMMENT "Making the MSVC import library OrvoSoundDx.lib"
  VERBATIM)
add_custom_target(OrvoSoundDx_msvc_implib ALL DEPENDS "${ORVO_MSVC_IMPLIB}")

# Ship the public header beside the DLL and its import library.
add_custom_command(TARGET OrvoSoundDx POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${ORVO_PUBLIC_INCLUDE_DIR}/OrvoSoundDx.h"
          "$<TARGET_FILE_DIR:OrvoSoundDx>/OrvoSoundDx.h")

include(cmake/Codecs.cmake)
# The compressed loaders' decoders, linked statically into the DLL.
target_link_libraries(OrvoSoundDx PRIVATE OrvoCodecs::vorbisfile OrvoCodecs::opusfile OrvoCodecs::FLAC)
include(cmake/Win32Package.cmake)

add_subdirectory(common)

if(EXISTS "${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt")
  add_subdirectory(tools)
endif()
# The tests and benchmarks are left out of `all`, which is what ships (and so all that the
# package target builds); the target orvo_checks builds them, and the win32 and win64 build
# presets build it beside `all`.
add_custom_target(orvo_checks)
function(orvo_checks_add_folder dir)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    add_dependencies(orvo_checks ${target})
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orvo_checks_add_folder("${subdir}")
  endforeach()
endfunction()
if(BUILD_TESTING AND EXISTS "${CMAKE_SOURCE_DIR}/tests/wine/CMakeLists.txt")
  add_subdirectory(tests/support EXCLUDE_FROM_ALL)
  orvo_checks_add_folder(tests/support)
  add_subdirectory(tests/wine EXCLUDE_FROM_ALL)
  orvo_checks_add_folder(tests/wine)
endif()
if(EXISTS "${CMAKE_SOURCE_DIR}/bench/wine/CMakeLists.txt")
  add_subdirectory(bench/wine EXCLUDE_FROM_ALL)
  orvo_checks_add_folder(bench/wine)
endif()
