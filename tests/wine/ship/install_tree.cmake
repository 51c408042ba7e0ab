# The ship fixture: installs the build afresh into PREFIX, as a host developer does with
# `cmake --install build/win32 --prefix DIR`, and checks that the tree holds exactly the
# shipped files.
# Run as: cmake -DBUILD_DIR=<build/win32> -DPREFIX=<dir> -P install_tree.cmake
cmake_minimum_required(VERSION 3.25)
set(expected
  CHANGELOG.md
  LICENSE
  README.md
  bin/OrvoSoundDx.dll
  bin/OrvoSoundDx.dll.debug
  bin/orvo-play.exe
  bin/orvo-sounds.exe
  include/OrvoSoundDx.h
  lib/OrvoSoundDx.def
  lib/OrvoSoundDx.lib
  lib/cmake/OrvoSoundDx/OrvoSoundDxConfig.cmake
  lib/cmake/OrvoSoundDx/OrvoSoundDxConfigVersion.cmake
  lib/libOrvoSoundDx.dll.a
  share/doc/OrvoSoundDx/hosts.md
  share/doc/OrvoSoundDx/licenses/flac.txt
  share/doc/OrvoSoundDx/licenses/libogg.txt
  share/doc/OrvoSoundDx/licenses/libvorbis.txt
  share/doc/OrvoSoundDx/licenses/opus.txt
  share/doc/OrvoSoundDx/licenses/opusfile.txt
  toolchains/mingw-i686.cmake
  toolchains/mingw-x86_64.cmake)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD_DIR} --prefix ${PREFIX} failed: ${rc}")
endif()

file(GLOB_RECURSE found RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  list(JOIN found "\n  " found_text)
  list(JOIN expected "\n  " expected_text)
  message(FATAL_ERROR "install tree ${PREFIX}:\nfound\n  ${found_text}\nexpected\n  ${expected_text}")
endif()
list(LENGTH found count)
message(STATUS "${count} files installed in ${PREFIX}")
