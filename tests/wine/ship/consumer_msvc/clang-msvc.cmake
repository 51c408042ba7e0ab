# Toolchain of the MSVC-ABI consumer project: clang for ORVO_MSVC_TARGET (given on the command
# line, and passed on to CMake's compiler checks). This machine has no MSVC runtime or SDK
# libraries, so those checks compile without linking and no default libraries are named.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET "${ORVO_MSVC_TARGET}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVO_MSVC_TARGET)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
