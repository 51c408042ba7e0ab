# The product: OrvoSoundDx.dll for 32-bit Windows, its import libraries and public header,
# their install tree, CMake package and release archive, plus the Windows test programs
# that run under Wine.

# Which Windows the build is for, in this one place. Only the 32-bit DLL exists so far; a
# 64-bit build sets its own values here (and needs its own MSVC member names, see the header).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "Only the 32-bit DLL is built so far (cmake/Win32Build.cmake).")
endif()
set(ORVO_PACKAGE_ARCH win32)                 # release archive: OrvoSoundDx-<version>-win32.zip
set(ORVO_LLVM_DLLTOOL_MACHINE i386)          # llvm-dlltool -m, for the MSVC import library
set(ORVO_MSVC_MACHINE x86)                   # lld-link /machine, for MSVC-ABI test hosts
set(ORVO_MSVC_TARGET i686-pc-windows-msvc)   # clang --target, for MSVC-ABI test hosts

enable_language(RC)
include(GNUInstallDirs)

# The version resource that Windows shows in the DLL's properties.
configure_file(cmake/OrvoSoundDx.rc.in "${CMAKE_BINARY_DIR}/OrvoSoundDx.rc" @ONLY)

add_library(OrvoSoundDx SHARED ${orvo_engine_sources} src/api/OrvoSoundDx.def "${CMAKE_BINARY_DIR}/OrvoSoundDx.rc")
target_include_directories(OrvoSoundDx PUBLIC "${ORVO_PUBLIC_INCLUDE_DIR}" PRIVATE src)
target_link_libraries(OrvoSoundDx PRIVATE dsound winmm user32 kernel32)
# Self-contained: the C and C++ runtimes and winpthread are linked in, so the DLL imports
# system DLLs only.
target_link_options(OrvoSoundDx PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)
set_target_properties(OrvoSoundDx PROPERTIES PREFIX "" OUTPUT_NAME OrvoSoundDx IMPORT_PREFIX "lib"
                                             IMPORT_SUFFIX ".dll.a")
orvo_warnings(OrvoSoundDx)

# The module-definition file that hosts make import libraries from: the DLL's export table
# with the __stdcall names a host's compiler emits (InitSoundDx@8), which both dlltools bind
# to the plain exported names with -k, and the stub class's members under their MSVC names.
# It is made from src/api/OrvoSoundDx.def, the one source of the export table, by dropping
# the internal names that the DLL's members are defined under.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS src/api/OrvoSoundDx.def)
file(READ src/api/OrvoSoundDx.def orvo_def)
string(REGEX REPLACE "^(;[^\n]*\n)+" "" orvo_def "${orvo_def}")
string(REGEX REPLACE " = [A-Za-z_][A-Za-z0-9_]* @" " @" orvo_def "${orvo_def}")
set(ORVO_IMPORT_DEF "${CMAKE_BINARY_DIR}/OrvoSoundDx-imports.def")
orvo_write_if_changed("${ORVO_IMPORT_DEF}"
"; OrvoSoundDx ${PROJECT_VERSION}: the export table of OrvoSoundDx.dll, for making import libraries.
; The functions are listed under their __stdcall names (argument bytes after the @); the DLL
; exports them without the @N, so make import libraries with -k (kill-at), e.g.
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

include(cmake/Win32Package.cmake)

if(BUILD_TESTING AND EXISTS "${CMAKE_SOURCE_DIR}/tests/wine/CMakeLists.txt")
  add_subdirectory(tests/wine)
endif()
if(EXISTS "${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt")
  add_subdirectory(tools)
endif()
if(EXISTS "${CMAKE_SOURCE_DIR}/bench/wine/CMakeLists.txt")
  add_subdirectory(bench/wine)
endif()
