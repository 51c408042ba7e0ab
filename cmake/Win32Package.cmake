# What a host developer gets: `cmake --install build/win32 --prefix DIR` and the release
# archive (`cmake --build --preset win32 --target package`) hold the same tree, and the 64-bit
# build (win64) a tree of the same layout with its own DLL, import libraries, .def and tools:
#   README.md (written for the archive), LICENSE, CHANGELOG.md
#   bin/OrvoSoundDx.dll (stripped), bin/OrvoSoundDx.dll.debug, bin/orvo-play.exe, bin/orvo-sounds.exe
#   include/OrvoSoundDx.h
#   lib/libOrvoSoundDx.dll.a, lib/OrvoSoundDx.lib, lib/OrvoSoundDx.def
#   lib/cmake/OrvoSoundDx/OrvoSoundDxConfig.cmake, OrvoSoundDxConfigVersion.cmake
#   share/doc/OrvoSoundDx/hosts.md
#   toolchains/mingw-i686.cmake, toolchains/mingw-x86_64.cmake
# Only what is listed here is built by `all`; the tests and benchmarks are built by the
# presets' own target list, so the package target builds only what it ships.
include(CMakePackageConfigHelpers)

set(ORVO_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/OrvoSoundDx")
install(TARGETS OrvoSoundDx ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")

# The shipped DLL carries no debug information (most of the build's DLL is the DWARF of the
# static C++ runtime); that goes into OrvoSoundDx.dll.debug beside it, which the DLL names in
# its .gnu_debuglink section (with the file's CRC), so debuggers and crash-report tools that
# find the DLL find its debug file too. The build's own DLL, which the tests use, keeps it.
set(ORVO_SHIP_BIN_DIR "${CMAKE_BINARY_DIR}/ship-bin")
file(MAKE_DIRECTORY "${ORVO_SHIP_BIN_DIR}")
add_custom_command(OUTPUT "${ORVO_SHIP_BIN_DIR}/OrvoSoundDx.dll" "${ORVO_SHIP_BIN_DIR}/OrvoSoundDx.dll.debug"
  COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:OrvoSoundDx>" OrvoSoundDx.dll.debug
  COMMAND "${CMAKE_OBJCOPY}" --strip-all --add-gnu-debuglink=OrvoSoundDx.dll.debug "$<TARGET_FILE:OrvoSoundDx>"
          OrvoSoundDx.dll
  DEPENDS OrvoSoundDx
  WORKING_DIRECTORY "${ORVO_SHIP_BIN_DIR}"
  COMMENT "Stripping the shipped OrvoSoundDx.dll; its debug information into OrvoSoundDx.dll.debug"
  VERBATIM)
add_custom_target(OrvoSoundDx_stripped ALL
  DEPENDS "${ORVO_SHIP_BIN_DIR}/OrvoSoundDx.dll" "${ORVO_SHIP_BIN_DIR}/OrvoSoundDx.dll.debug")
install(FILES "${ORVO_SHIP_BIN_DIR}/OrvoSoundDx.dll" "${ORVO_SHIP_BIN_DIR}/OrvoSoundDx.dll.debug"
  DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${ORVO_PUBLIC_INCLUDE_DIR}/OrvoSoundDx.h" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${ORVO_MSVC_IMPLIB}" DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES "${ORVO_IMPORT_DEF}" DESTINATION "${CMAKE_INSTALL_LIBDIR}" RENAME OrvoSoundDx.def)

# A newer library of the same major version serves a host that asked for an older one; the
# pointer size of this build is written in, so a 64-bit host does not take the 32-bit DLL nor
# a 32-bit host the 64-bit one.
write_basic_package_version_file("${CMAKE_BINARY_DIR}/OrvoSoundDxConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES cmake/OrvoSoundDxConfig.cmake "${CMAKE_BINARY_DIR}/OrvoSoundDxConfigVersion.cmake"
  DESTINATION "${ORVO_PACKAGE_DIR}")

# The host guide as shipped: its table of exports written afresh from the export table and
# the header, so that every export the DLL has is in it.
set(ORVO_HOST_GUIDE "${CMAKE_BINARY_DIR}/doc/hosts.md")
add_custom_command(OUTPUT "${ORVO_HOST_GUIDE}"
  COMMAND "${CMAKE_COMMAND}" "-DDEF=${CMAKE_SOURCE_DIR}/src/api/OrvoSoundDx.def"
          "-DHEADER=${ORVO_PUBLIC_INCLUDE_DIR}/OrvoSoundDx.h" "-DGUIDE=${CMAKE_SOURCE_DIR}/docs/hosts.md"
          "-DOUT=${ORVO_HOST_GUIDE}" "-DPOINTER_BYTES=${CMAKE_SIZEOF_VOID_P}" -P "${CMAKE_SOURCE_DIR}/cmake/HostGuide.cmake"
  DEPENDS src/api/OrvoSoundDx.def "${ORVO_PUBLIC_INCLUDE_DIR}/OrvoSoundDx.h" docs/hosts.md cmake/HostGuide.cmake
  COMMENT "Writing the host guide's table of exports"
  VERBATIM)
add_custom_target(OrvoSoundDx_host_guide ALL DEPENDS "${ORVO_HOST_GUIDE}")
install(FILES "${ORVO_HOST_GUIDE}" DESTINATION "${CMAKE_INSTALL_DOCDIR}")
install(FILES docs/release-README.md DESTINATION . RENAME README.md)
install(FILES LICENSE CHANGELOG.md DESTINATION .)
install(FILES cmake/hosts/toolchain-mingw-i686.cmake DESTINATION toolchains RENAME mingw-i686.cmake)
install(FILES cmake/hosts/toolchain-mingw-x86_64.cmake DESTINATION toolchains RENAME mingw-x86_64.cmake)

# The release archive: OrvoSoundDx-<version>-win32.zip (or -win64.zip), the install tree in a
# folder of the same name.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-${ORVO_PACKAGE_ARCH}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "OrvoSoundDx.dll: short sampled sounds through DirectSound 8")
include(CPack)
