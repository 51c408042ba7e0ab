# The native Linux build: the engine as a shared library over our own platform layer, with
# the unit tests, the fuzz targets and the benchmarks.
set(ORVO_SANITIZE "" CACHE STRING "Sanitizers for every native target: '', 'address' (ASan+UBSan) or 'thread'")
option(ORVO_BUILD_BENCHMARKS "Build the benchmarks under bench/" ON)
option(ORVO_BUILD_FUZZERS "Build the libFuzzer targets (needs clang)" OFF)

# Inline variables and statics must not become unique symbols: they would pin the library
# in memory and dlclose would no longer unload it. (GCC makes them; clang has no such option.)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()
if(ORVO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ORVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ORVO_SANITIZE must be '', 'address' or 'thread'")
endif()

find_package(Threads REQUIRED)
# The compressed loaders' decoders: Debian's -dev packages of the reference libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ORVO_CODECS REQUIRED IMPORTED_TARGET ogg vorbisfile opusfile flac)

# The stand-in for the Windows API that the native library runs on: Win32 types, critical
# sections and threads, message boxes, RIFF file access, DirectSoundCreate8 (and the hooks that
# tests use to put a device behind it).
add_library(orvo_platform SHARED
  src/platform/linux_winapi/address_space.cpp
  src/platform/linux_winapi/dsound_entry.cpp
  src/platform/linux_winapi/kernel.cpp
  src/platform/linux_winapi/message_box.cpp
  src/platform/linux_winapi/mmio.cpp
)
target_include_directories(orvo_platform PUBLIC src)
target_link_libraries(orvo_platform PUBLIC Threads::Threads)
if(ORVO_BUILD_FUZZERS)
  # The RIFF reader is fuzzed with the engine: coverage for it too.
  target_compile_options(orvo_platform PRIVATE -fsanitize=fuzzer-no-link)
endif()
orvo_warnings(orvo_platform)

# The engine, compiled once, in four object libraries that the native library, the unit
# tests, the fuzz targets and their replay programs link as they need them: voice trimming's
# logic (which the unit tests also check on its own), the decoding pipeline from a source to
# a decoded sound (which the unit tests call directly), the working-copy limit of the library
# (the fuzz targets bring a lower one of their own), and the rest.
set(orvo_trimming_sources "${CMAKE_SOURCE_DIR}/src/loading/silence.cpp" "${CMAKE_SOURCE_DIR}/src/loading/voice_trim.cpp")
set(orvo_decoding_sources
  byte_source.cpp compressed_decoders.cpp decoder.cpp down_mix.cpp loop_tags.cpp riff_reader.cpp sample_conversion.cpp sound_pipeline.cpp
  wave_decoders.cpp)
list(TRANSFORM orvo_decoding_sources PREPEND "${CMAKE_SOURCE_DIR}/src/loading/")
list(APPEND orvo_decoding_sources "${CMAKE_SOURCE_DIR}/src/platform/native/files.cpp")
set(orvo_limit_sources "${CMAKE_SOURCE_DIR}/src/loading/working_copy_limit.cpp")
set(orvo_core_sources ${orvo_engine_sources})
list(REMOVE_ITEM orvo_core_sources ${orvo_trimming_sources} ${orvo_decoding_sources} ${orvo_limit_sources})
add_library(orvo_engine OBJECT ${orvo_core_sources})
add_library(orvo_trimming OBJECT ${orvo_trimming_sources})
add_library(orvo_decoding OBJECT ${orvo_decoding_sources})
add_library(orvo_working_copy_limit OBJECT ${orvo_limit_sources})
foreach(part orvo_engine orvo_trimming orvo_decoding orvo_working_copy_limit)
  target_include_directories(${part} PUBLIC "${ORVO_PUBLIC_INCLUDE_DIR}" src)
  target_link_libraries(${part} PUBLIC orvo_platform PkgConfig::ORVO_CODECS)
  set_target_properties(${part} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
                                           VISIBILITY_INLINES_HIDDEN ON)
  if(ORVO_BUILD_FUZZERS)
    # Coverage for libFuzzer; the fuzz targets link its runtime.
    target_compile_options(${part} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
  orvo_warnings(${part})
endforeach()
set(orvo_engine_objects $<TARGET_OBJECTS:orvo_engine> $<TARGET_OBJECTS:orvo_trimming> $<TARGET_OBJECTS:orvo_decoding>)

add_library(OrvoSoundDx SHARED ${orvo_engine_objects} $<TARGET_OBJECTS:orvo_working_copy_limit>)
target_include_directories(OrvoSoundDx PUBLIC "${ORVO_PUBLIC_INCLUDE_DIR}" PRIVATE src)
target_link_libraries(OrvoSoundDx PRIVATE orvo_platform PkgConfig::ORVO_CODECS)
set_target_properties(OrvoSoundDx PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# The one export of the native library that the DLL lacks: a view of its state for the unit
# tests, which load the library afresh for every case. It lives with the tests.
target_sources(OrvoSoundDx PRIVATE tests/support/engine_view.cpp)
target_include_directories(OrvoSoundDx PRIVATE tests)
orvo_warnings(OrvoSoundDx)

add_subdirectory(common)
add_subdirectory(tests/support)

if(BUILD_TESTING)
  add_subdirectory(tests/native)
endif()
if(ORVO_BUILD_BENCHMARKS AND EXISTS "${CMAKE_SOURCE_DIR}/bench/CMakeLists.txt")
  add_subdirectory(bench)
endif()
# The fuzz folder also holds the calls target's replay program, which the tests run.
if((ORVO_BUILD_FUZZERS OR BUILD_TESTING) AND EXISTS "${CMAKE_SOURCE_DIR}/tests/fuzz/CMakeLists.txt")
  add_subdirectory(tests/fuzz)
endif()
