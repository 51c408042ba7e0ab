# The product: OrvoSoundDx.dll for 32-bit Windows, its import library and public header,
# plus the Windows test programs that run under Wine.
add_library(OrvoSoundDx SHARED ${orvo_engine_sources} src/api/OrvoSoundDx.def)
target_include_directories(OrvoSoundDx PUBLIC "${ORVO_PUBLIC_INCLUDE_DIR}" PRIVATE src)
target_link_libraries(OrvoSoundDx PRIVATE dsound winmm user32 kernel32)
# Self-contained: the C and C++ runtimes and winpthread are linked in, so the DLL imports
# system DLLs only.
target_link_options(OrvoSoundDx PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--kill-at)
set_target_properties(OrvoSoundDx PROPERTIES PREFIX "" OUTPUT_NAME OrvoSoundDx IMPORT_PREFIX "lib"
                                             IMPORT_SUFFIX ".dll.a")
orvo_warnings(OrvoSoundDx)

# The import library that hosts link against: the __stdcall names (InitSoundDx@8) bound to
# the plain exported names, which is what dlltool's --kill-at makes of the export table.
file(READ src/api/OrvoSoundDx.def orvo_def)
string(REGEX REPLACE " = [A-Za-z_]+ @" " @" orvo_import_def "${orvo_def}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/OrvoSoundDx-imports.def" CONTENT "${orvo_import_def}" @ONLY)
find_program(ORVO_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
add_custom_command(TARGET OrvoSoundDx POST_BUILD
  COMMAND "${ORVO_DLLTOOL}" -d "${CMAKE_BINARY_DIR}/OrvoSoundDx-imports.def" -D OrvoSoundDx.dll -k
          -l "$<TARGET_LINKER_FILE:OrvoSoundDx>")

# Ship the public header beside the DLL and its import library.
add_custom_command(TARGET OrvoSoundDx POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${ORVO_PUBLIC_INCLUDE_DIR}/OrvoSoundDx.h"
          "$<TARGET_FILE_DIR:OrvoSoundDx>/OrvoSoundDx.h")

if(BUILD_TESTING AND EXISTS "${CMAKE_SOURCE_DIR}/tests/wine/CMakeLists.txt")
  add_subdirectory(tests/wine)
endif()
if(EXISTS "${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt")
  add_subdirectory(tools)
endif()
if(EXISTS "${CMAKE_SOURCE_DIR}/bench/wine/CMakeLists.txt")
  add_subdirectory(bench/wine)
endif()
