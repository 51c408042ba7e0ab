# The codec libraries that the DLL links statically: libogg, libvorbis with vorbisfile, opus,
# opusfile and libFLAC, built from Debian's source packages for this build's MinGW target by
# scripts/build-codecs.sh into build/codecs/<arch>/. The configure run runs the script, which
# builds them when that cache is missing or out of date (about 40 s) and otherwise does
# nothing. Targets: OrvoCodecs::ogg, vorbis, vorbisfile, opus, opusfile and FLAC, each
# bringing the ones it needs after it (vorbisfile, vorbis, opusfile, opus, FLAC, ogg).
if(ORVO_BITS EQUAL 32)
  set(orvo_codec_arch i686)
else()
  set(orvo_codec_arch x86_64)
endif()
set(ORVO_CODEC_ROOT "${CMAKE_SOURCE_DIR}/build/codecs" CACHE PATH
    "Where scripts/build-codecs.sh keeps the codec libraries it built, one folder per architecture")
set(ORVO_CODEC_DIR "${ORVO_CODEC_ROOT}/${orvo_codec_arch}")

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "ORVO_CODEC_ROOT=${ORVO_CODEC_ROOT}"
                        "${CMAKE_SOURCE_DIR}/scripts/build-codecs.sh" ${orvo_codec_arch}
                RESULT_VARIABLE orvo_codec_result)
if(NOT orvo_codec_result EQUAL 0)
  message(FATAL_ERROR "scripts/build-codecs.sh ${orvo_codec_arch} failed; the codec libraries are missing")
endif()
# A new recipe or version, or a cache removed, configures (and so rebuilds) again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/scripts/build-codecs.sh"
             "${CMAKE_SOURCE_DIR}/cmake/codec-versions.txt" "${ORVO_CODEC_DIR}/versions.txt")
file(STRINGS "${ORVO_CODEC_DIR}/versions.txt" orvo_codec_versions REGEX "^[a-z]+ ")
list(FILTER orvo_codec_versions EXCLUDE REGEX "^recipe ")
list(JOIN orvo_codec_versions ", " orvo_codec_versions_text)
message(STATUS "Codec libraries for ${orvo_codec_arch}: ${orvo_codec_versions_text} (${ORVO_CODEC_DIR})")

# orvo_codec_library(<name> <archive> [<target it needs>...])
function(orvo_codec_library name archive)
  add_library(OrvoCodecs::${name} STATIC IMPORTED)
  set_target_properties(OrvoCodecs::${name} PROPERTIES
    IMPORTED_LOCATION "${ORVO_CODEC_DIR}/lib/${archive}"
    INTERFACE_INCLUDE_DIRECTORIES "${ORVO_CODEC_DIR}/include"
    INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
orvo_codec_library(ogg libogg.a)
orvo_codec_library(vorbis libvorbis.a OrvoCodecs::ogg)
orvo_codec_library(vorbisfile libvorbisfile.a OrvoCodecs::vorbis)
orvo_codec_library(opus libopus.a)
orvo_codec_library(opusfile libopusfile.a OrvoCodecs::opus OrvoCodecs::ogg)
orvo_codec_library(FLAC libFLAC.a OrvoCodecs::ogg)
# opusfile.h includes opus's headers by their bare names.
set_property(TARGET OrvoCodecs::opus OrvoCodecs::opusfile APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
             "${ORVO_CODEC_DIR}/include/opus")
# Static libFLAC: without it FLAC's headers declare its functions as DLL imports.
set_property(TARGET OrvoCodecs::FLAC PROPERTY INTERFACE_COMPILE_DEFINITIONS FLAC__NO_DLL)

# Each library's notice goes with the DLL (install tree and zip).
foreach(orvo_codec_package libogg libvorbis opus opusfile flac)
  install(FILES "${ORVO_CODEC_DIR}/licenses/${orvo_codec_package}.txt" DESTINATION "${CMAKE_INSTALL_DOCDIR}/licenses")
endforeach()
