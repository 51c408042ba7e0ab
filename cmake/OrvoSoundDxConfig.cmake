# The CMake package of OrvoSoundDx, installed in lib/cmake/OrvoSoundDx of the install tree:
#
#   find_package(OrvoSoundDx CONFIG REQUIRED)
#   target_link_libraries(host PRIVATE OrvoSoundDx::OrvoSoundDx)
#
# OrvoSoundDx::OrvoSoundDx is the DLL (bin/OrvoSoundDx.dll) with the header's folder and the
# import library that fits the host's toolchain: OrvoSoundDx.lib for MSVC and other MSVC-ABI
# compilers, libOrvoSoundDx.dll.a for MinGW. The DLL must be found at run time: copy
# $<TARGET_RUNTIME_DLLS:host> beside the host's executable, or put bin/ on the search path.
# The 32-bit and the 64-bit DLL come in two install trees of the same layout (the release zips
# OrvoSoundDx-<version>-win32 and -win64). Each tree's OrvoSoundDxConfigVersion.cmake turns
# away hosts of the other pointer size, so with both trees unpacked into one folder DIR and
# CMAKE_PREFIX_PATH=DIR, find_package takes the tree, and so the DLL, of the host's pointer size.

if(NOT WIN32)
  set(OrvoSoundDx_FOUND FALSE)
  set(OrvoSoundDx_NOT_FOUND_MESSAGE "OrvoSoundDx is a Windows DLL; configure the host for Windows (e.g. a MinGW toolchain file).")
  return()
endif()

get_filename_component(_orvo_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET OrvoSoundDx::OrvoSoundDx)
  if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(_orvo_implib "${_orvo_prefix}/lib/OrvoSoundDx.lib")
  else()
    set(_orvo_implib "${_orvo_prefix}/lib/libOrvoSoundDx.dll.a")
  endif()
  add_library(OrvoSoundDx::OrvoSoundDx SHARED IMPORTED)
  set_target_properties(OrvoSoundDx::OrvoSoundDx PROPERTIES
    IMPORTED_LOCATION "${_orvo_prefix}/bin/OrvoSoundDx.dll"
    IMPORTED_IMPLIB "${_orvo_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_orvo_prefix}/include")
  unset(_orvo_implib)
endif()

foreach(_orvo_file IN ITEMS bin/OrvoSoundDx.dll include/OrvoSoundDx.h)
  if(NOT EXISTS "${_orvo_prefix}/${_orvo_file}")
    set(OrvoSoundDx_FOUND FALSE)
    set(OrvoSoundDx_NOT_FOUND_MESSAGE "${_orvo_prefix}/${_orvo_file} is missing; the install tree is incomplete.")
  endif()
endforeach()
unset(_orvo_file)
unset(_orvo_prefix)
