# A CMake toolchain file for a host of OrvoSoundDx built with Debian's MinGW-w64 for
# 32-bit Windows (x86): use it with the win32 tree:
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=DIR/toolchains/mingw-i686.cmake
# It searches for packages in the target's root only (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY),
# as cross toolchains commonly do, and puts the folder that holds this tree, and the tree
# itself, among those roots, so find_package(OrvoSoundDx) finds the package without a
# CMAKE_PREFIX_PATH; with both trees unpacked side by side it takes the one of this
# toolchain's pointer size.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
get_filename_component(_orvo_tree "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
get_filename_component(_orvo_trees "${_orvo_tree}/.." ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 "${_orvo_tree}" "${_orvo_trees}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
