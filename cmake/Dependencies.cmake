# Every third-party library as one vq:: target. Debian 12 packages are found through their own
# CMake config, CMake's find modules or pkg-config; what only Debian 13 or npm has is unpacked
# by scripts/bootstrap into ${VQ_DEPS_DIR}. Debian 13 binaries need a newer C library than ours,
# so only headers and sources are taken from there and compiled here.

find_package(PkgConfig REQUIRED)

# Stops the configure run with the command that installs what is missing.
function(vq_dependency_missing what package)
  message(FATAL_ERROR "${what} is missing (${package}). Run scripts/bootstrap to install it.")
endfunction()

# vq_dependency(NAME TARGETS...): vq::NAME links the found targets.
function(vq_dependency name)
  add_library(vq::${name} INTERFACE IMPORTED)
  target_link_libraries(vq::${name} INTERFACE ${ARGN})
endfunction()

# pkg-config module as vq::NAME.
function(vq_pkg_dependency name module package)
  pkg_check_modules(VQ_PC_${name} QUIET IMPORTED_TARGET ${module})
  if(NOT VQ_PC_${name}_FOUND)
    vq_dependency_missing("${module}" ${package})
  endif()
  vq_dependency(${name} PkgConfig::VQ_PC_${name})
endfunction()

# --- Debian 12 -------------------------------------------------------------------------------

find_package(ZLIB QUIET)
if(NOT ZLIB_FOUND)
  vq_dependency_missing(zlib zlib1g-dev)
endif()
vq_dependency(zlib ZLIB::ZLIB)

# libdeflate for the Adler-32 of compressed blocks only (zlib still packs and unpacks them): its vector
# routine sums a large composition's body several times faster than zlib's own.
vq_pkg_dependency(deflate libdeflate libdeflate-dev)

find_package(Freetype QUIET)
if(NOT FREETYPE_FOUND)
  vq_dependency_missing(FreeType libfreetype-dev)
endif()
vq_dependency(freetype Freetype::Freetype)

find_package(nlohmann_json 3 CONFIG QUIET)
if(NOT nlohmann_json_FOUND)
  vq_dependency_missing(nlohmann-json nlohmann-json3-dev)
endif()
vq_dependency(json nlohmann_json::nlohmann_json)

find_package(pugixml CONFIG QUIET)
if(NOT pugixml_FOUND)
  vq_dependency_missing(pugixml libpugixml-dev)
endif()
vq_dependency(pugixml pugixml::pugixml)

find_package(CURL QUIET)
if(NOT CURL_FOUND)
  vq_dependency_missing(libcurl libcurl4-openssl-dev)
endif()
vq_dependency(curl CURL::libcurl)
# What the program's libraries use: the headers alone; platform/net/CurlLibrary loads libcurl itself when the
# program first goes on the network. vq::curl (linked at start) is for the programs that only check the library.
add_library(vq::curl_headers INTERFACE IMPORTED)
set_target_properties(vq::curl_headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${CURL_INCLUDE_DIRS}")

find_package(OpenSSL 3 QUIET)
if(NOT OPENSSL_FOUND)
  vq_dependency_missing(OpenSSL libssl-dev)
endif()
vq_dependency(openssl OpenSSL::SSL OpenSSL::Crypto)

# Text segmentation (caret steps and words) of the text editors.
vq_pkg_dependency(icu icu-uc libicu-dev)

find_package(SDL2 CONFIG QUIET)
if(NOT SDL2_FOUND)
  vq_dependency_missing(SDL2 libsdl2-dev)
endif()
vq_dependency(sdl2 SDL2::SDL2)
# SDL's CPU header includes every x86 intrinsics header the compiler has (AVX-512 among them): over a megabyte
# of each batch that includes SDL, about half a second of its compile, for declarations nothing of ours takes
# from there (the files that use intrinsics include their own headers).
target_compile_definitions(vq::sdl2 INTERFACE SDL_DISABLE_IMMINTRIN_H SDL_DISABLE_MMINTRIN_H SDL_DISABLE_XMMINTRIN_H
                                              SDL_DISABLE_EMMINTRIN_H SDL_DISABLE_PMMINTRIN_H)

# Link FluidSynth::libfluidsynth only: the config's libfluidsynth-OBJ target names targets of
# FluidSynth's own build (PkgConfig::GLIB, ...) that are never defined here.
find_package(FluidSynth CONFIG QUIET)
if(NOT FluidSynth_FOUND)
  vq_dependency_missing(FluidSynth libfluidsynth-dev)
endif()
vq_dependency(fluidsynth FluidSynth::libfluidsynth)

vq_pkg_dependency(sndfile sndfile libsndfile1-dev)
vq_pkg_dependency(jack jack libjack-jackd2-dev)
vq_pkg_dependency(alsa alsa libasound2-dev)
# Tests that measure pitch take spectra with FFTW.
vq_pkg_dependency(fftw3f fftw3f libfftw3-dev)

# libresample's pkg-config file names neither the library nor the headers.
find_path(VQ_RESAMPLE_INCLUDE_DIR libresample.h)
find_library(VQ_RESAMPLE_LIBRARY resample)
if(NOT VQ_RESAMPLE_INCLUDE_DIR OR NOT VQ_RESAMPLE_LIBRARY)
  vq_dependency_missing(libresample libresample1-dev)
endif()
add_library(vq::resample UNKNOWN IMPORTED)
set_target_properties(vq::resample PROPERTIES
  IMPORTED_LOCATION "${VQ_RESAMPLE_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VQ_RESAMPLE_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES m)

# zita-convolver, the SFZ player's impulse-response convolver (type=tdfir), ships no pkg-config file; it
# computes its partitions' spectra with FFTW.
find_path(VQ_ZITA_CONVOLVER_INCLUDE_DIR zita-convolver.h)
find_library(VQ_ZITA_CONVOLVER_LIBRARY zita-convolver)
if(NOT VQ_ZITA_CONVOLVER_INCLUDE_DIR OR NOT VQ_ZITA_CONVOLVER_LIBRARY)
  vq_dependency_missing(zita-convolver libzita-convolver-dev)
endif()
add_library(vq::zita_convolver UNKNOWN IMPORTED)
set_target_properties(vq::zita_convolver PROPERTIES
  IMPORTED_LOCATION "${VQ_ZITA_CONVOLVER_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${VQ_ZITA_CONVOLVER_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "vq::fftw3f;pthread")

# libstb-dev ships stb_vorbis.c as <stb_vorbis.h> (declarations and implementation) plus a
# compiled libstb; the define keeps the implementation out of our objects.
vq_pkg_dependency(stb_vorbis stb libstb-dev)
target_compile_definitions(vq::stb_vorbis INTERFACE STB_VORBIS_HEADER_ONLY)

# --- Debian 13, unpacked into ${VQ_DEPS_DIR} -------------------------------------------------

set(VQ_DEPS_INCLUDE "${VQ_DEPS_DIR}/usr/include")
function(vq_require_unpacked file package)
  if(NOT EXISTS "${VQ_DEPS_INCLUDE}/${file}")
    vq_dependency_missing("${VQ_DEPS_INCLUDE}/${file}" "Debian 13 ${package}")
  endif()
endfunction()
vq_require_unpacked(nanosvg/nanosvg.h libnanosvg-dev)
vq_require_unpacked(onnxruntime/onnxruntime_cxx_api.h libonnxruntime-dev)

# nanosvg: the header-only library with its implementation compiled once here, with our flags
# and sanitizers, in place of the prebuilt Debian 13 archives next to it.
set(VQ_NANOSVG_IMPL "${CMAKE_BINARY_DIR}/generated/nanosvg_impl.c")
file(CONFIGURE OUTPUT "${VQ_NANOSVG_IMPL}" CONTENT [[
#include <math.h>
#include <stdio.h>
#include <string.h>
#define NANOSVG_IMPLEMENTATION
#include <nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvgrast.h>
]])
add_library(vq_nanosvg STATIC EXCLUDE_FROM_ALL "${VQ_NANOSVG_IMPL}")
target_include_directories(vq_nanosvg SYSTEM PUBLIC "${VQ_DEPS_INCLUDE}/nanosvg")
target_compile_options(vq_nanosvg PRIVATE -w)
target_link_libraries(vq_nanosvg PUBLIC m)
add_library(vq::nanosvg ALIAS vq_nanosvg)

# VST3 SDK: headers plus the few pluginterfaces sources (FUID, IIDs, string helpers), compiled
# here: Debian 13's libpluginterfaces.a calls __isoc23_sscanf, which glibc 2.36 lacks. The SDK
# needs DEVELOPMENT or RELEASE defined; it picks Linux itself from __linux__.
#
# Every SDK header comes from the one tree of the source package (.deps/vst3sdk-src, below), which holds
# all of them: the sources there include their headers by relative paths, and a second copy of a header
# on the include path (the Debian header package has one under .deps/usr/include/vst3sdk) is read twice
# in a translation unit, which clang refuses ("redefinition").
set(VQ_VST3_SRC "${VQ_DEPS_DIR}/vst3sdk-src")
set(VQ_VST3_DIR "${VQ_VST3_SRC}")
if(NOT EXISTS "${VQ_VST3_DIR}/pluginterfaces/base/funknown.cpp")
  vq_dependency_missing("${VQ_VST3_DIR}/pluginterfaces" "Debian 13 source package vst3sdk")
endif()
add_library(vq_vst3sdk STATIC EXCLUDE_FROM_ALL
  "${VQ_VST3_DIR}/pluginterfaces/base/conststringtable.cpp"
  "${VQ_VST3_DIR}/pluginterfaces/base/coreiids.cpp"
  "${VQ_VST3_DIR}/pluginterfaces/base/funknown.cpp"
  "${VQ_VST3_DIR}/pluginterfaces/base/ustring.cpp")
target_include_directories(vq_vst3sdk SYSTEM PUBLIC "${VQ_VST3_DIR}")
target_compile_definitions(vq_vst3sdk PUBLIC $<IF:$<CONFIG:Debug>,DEVELOPMENT=1,RELEASE=1>)
target_compile_options(vq_vst3sdk PRIVATE -w)
add_library(vq::vst3sdk ALIAS vq_vst3sdk)

# The SDK's plug-in side (single-component effect, buses, parameters, plug-in view, factory) and
# its hosting classes, compiled from Debian 13's vst3sdk source package (unpacked by the bootstrap
# into .deps/vst3sdk-src) with the same headers as above.
if(NOT EXISTS "${VQ_VST3_SRC}/public.sdk/source/vst/vstsinglecomponenteffect.cpp")
  vq_dependency_missing("${VQ_VST3_SRC}/public.sdk" "Debian 13 source package vst3sdk")
endif()
add_library(vq_vst3sdk_plugin STATIC EXCLUDE_FROM_ALL
  "${VQ_VST3_SRC}/base/source/baseiids.cpp"
  "${VQ_VST3_SRC}/base/source/fbuffer.cpp"
  "${VQ_VST3_SRC}/base/source/fdebug.cpp"
  "${VQ_VST3_SRC}/base/source/fobject.cpp"
  "${VQ_VST3_SRC}/base/source/fstreamer.cpp"
  "${VQ_VST3_SRC}/base/source/fstring.cpp"
  "${VQ_VST3_SRC}/base/source/timer.cpp"
  "${VQ_VST3_SRC}/base/source/updatehandler.cpp"
  "${VQ_VST3_SRC}/base/thread/source/fcondition.cpp"
  "${VQ_VST3_SRC}/base/thread/source/flock.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/common/commoniids.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/common/memorystream.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/common/pluginview.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/main/pluginfactory.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/vstbus.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/vstcomponentbase.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/vstinitiids.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/vstparameters.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/vstsinglecomponenteffect.cpp")
target_link_libraries(vq_vst3sdk_plugin PUBLIC vq_vst3sdk)
# The single-component effect includes the edit controller's source, which only the source tree has.
target_include_directories(vq_vst3sdk_plugin SYSTEM BEFORE PRIVATE "${VQ_VST3_SRC}")
target_compile_options(vq_vst3sdk_plugin PRIVATE -w)
# Its sources rename methods with macros around an included source: they compile one by one.
set_target_properties(vq_vst3sdk_plugin PROPERTIES UNITY_BUILD OFF)
add_library(vq::vst3sdk_plugin ALIAS vq_vst3sdk_plugin)

find_package(Threads REQUIRED)
add_library(vq_vst3sdk_hosting STATIC EXCLUDE_FROM_ALL
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/connectionproxy.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/eventlist.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/hostclasses.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/module.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/module_linux.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/parameterchanges.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/pluginterfacesupport.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/plugprovider.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/processdata.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/utility/stringconvert.cpp")
target_link_libraries(vq_vst3sdk_hosting PUBLIC vq_vst3sdk_plugin Threads::Threads ${CMAKE_DL_LIBS})
target_compile_options(vq_vst3sdk_hosting PRIVATE -w)
set_target_properties(vq_vst3sdk_hosting PROPERTIES UNITY_BUILD OFF)
add_library(vq::vst3sdk_hosting ALIAS vq_vst3sdk_hosting)

# The SDK's validator, built as the SDK's own samples build it (its test suite and main program) on the hosting
# classes above; the plug-in's tests run it on the bundle. The hosting and plug-in sources it lists again
# (module_linux, plugprovider, memorystream) come from those libraries instead; the preset file and thread
# checker, which its sample build takes from other SDK libraries, are compiled in here.
set(VQ_VST3_VALIDATOR_DIR "${VQ_VST3_SRC}/public.sdk/samples/vst-hosting/validator/source")
set(VQ_VST3_TESTSUITE_DIR "${VQ_VST3_SRC}/public.sdk/source/vst/testsuite")
add_executable(vq_vst3_validator EXCLUDE_FROM_ALL
  "${VQ_VST3_SRC}/public.sdk/source/main/moduleinit.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/moduleinfo/moduleinfoparser.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/test/connectionproxytest.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/test/eventlisttest.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/test/hostclassestest.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/test/parameterchangestest.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/test/pluginterfacesupporttest.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/hosting/test/processdatatest.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/bus/busactivation.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/bus/busconsistency.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/bus/businvalidindex.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/bus/checkaudiobusarrangement.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/bus/scanbusses.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/bus/sidechainarrangement.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/general/editorclasses.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/general/midilearn.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/general/midimapping.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/general/plugcompat.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/general/scanparameters.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/general/suspendresume.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/general/terminit.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/noteexpression/keyswitch.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/noteexpression/noteexpression.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/automation.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/process.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/processcontextrequirements.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/processformat.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/processinputoverwriting.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/processtail.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/processthreaded.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/silenceflags.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/silenceprocessing.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/speakerarrangement.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/processing/variableblocksize.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/state/bypasspersistence.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/state/invalidstatetransition.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/state/repeatidenticalstatetransition.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/state/validstatetransition.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/testbase.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/unit/checkunitstructure.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/unit/scanprograms.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/unit/scanunits.cpp"
  "${VQ_VST3_TESTSUITE_DIR}/vsttestsuite.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/utility/testing.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/common/threadchecker_linux.cpp"
  "${VQ_VST3_SRC}/public.sdk/source/vst/vstpresetfile.cpp"
  "${VQ_VST3_VALIDATOR_DIR}/main.cpp"
  "${VQ_VST3_VALIDATOR_DIR}/usediids.cpp"
  "${VQ_VST3_VALIDATOR_DIR}/validator.cpp")
target_include_directories(vq_vst3_validator SYSTEM BEFORE PRIVATE "${VQ_VST3_SRC}")
target_link_libraries(vq_vst3_validator PRIVATE vq_vst3sdk_hosting)
target_compile_options(vq_vst3_validator PRIVATE -w)
set_target_properties(vq_vst3_validator PROPERTIES OUTPUT_NAME validator UNITY_BUILD OFF)

# The SDK's editor host sample, built as the SDK builds it (without the GTK libraries its sample build links
# but its Linux sources never use): a program with a window of its own that embeds a plug-in's editor through
# XEmbed. The plug-in's tests start and end it as a user does.
set(VQ_VST3_EDITORHOST_DIR "${VQ_VST3_SRC}/public.sdk/samples/vst-hosting/editorhost/source")
find_package(X11 REQUIRED)
add_executable(vq_vst3_editorhost EXCLUDE_FROM_ALL
  "${VQ_VST3_EDITORHOST_DIR}/editorhost.cpp"
  "${VQ_VST3_EDITORHOST_DIR}/usediids.cpp"
  "${VQ_VST3_EDITORHOST_DIR}/platform/linux/platform.cpp"
  "${VQ_VST3_EDITORHOST_DIR}/platform/linux/runloop.cpp"
  "${VQ_VST3_EDITORHOST_DIR}/platform/linux/window.cpp")
target_include_directories(vq_vst3_editorhost SYSTEM BEFORE PRIVATE "${VQ_VST3_SRC}")
target_link_libraries(vq_vst3_editorhost PRIVATE vq_vst3sdk_hosting X11::X11)
target_compile_options(vq_vst3_editorhost PRIVATE -w)
set_target_properties(vq_vst3_editorhost PROPERTIES OUTPUT_NAME editorhost UNITY_BUILD OFF)

# --- npm onnxruntime-node: the shared library ------------------------------------------------

# Debian 13's onnxruntime CMake config points at its own 1.21 library, which we do not have.
# Headers 1.21 with library 1.30: the C API keeps old versions, so this pairing is sound.
set(VQ_ONNXRUNTIME_LIBRARY "${VQ_DEPS_DIR}/onnxruntime/lib/libonnxruntime.so.1")
if(NOT EXISTS "${VQ_ONNXRUNTIME_LIBRARY}")
  vq_dependency_missing("${VQ_ONNXRUNTIME_LIBRARY}" "npm onnxruntime-node")
endif()
# A full-path shared library outside the system folders: CMake puts its folder into the build
# RPATH, so programs run without LD_LIBRARY_PATH.
add_library(vq::onnxruntime SHARED IMPORTED)
set_target_properties(vq::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${VQ_ONNXRUNTIME_LIBRARY}"
  IMPORTED_SONAME libonnxruntime.so.1
  INTERFACE_INCLUDE_DIRECTORIES "${VQ_DEPS_INCLUDE}/onnxruntime")
# What the program's libraries use: the headers alone, with the C++ wrapper's start-up left to
# RequireOnnxRuntime (framework/OnnxRuntime.h), which loads the library when a model is first opened.
# vq::onnxruntime itself (linked at start) is for the programs that only check the library.
# The programs of the build tree that do not carry a copy beside themselves (tests, benchmarks, fuzz targets)
# find it through their build RPATH.
get_filename_component(VQ_ONNXRUNTIME_DIR "${VQ_ONNXRUNTIME_LIBRARY}" DIRECTORY)
list(APPEND CMAKE_BUILD_RPATH "${VQ_ONNXRUNTIME_DIR}")
add_library(vq::onnxruntime_api INTERFACE IMPORTED)
set_target_properties(vq::onnxruntime_api PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${VQ_DEPS_INCLUDE}/onnxruntime"
  INTERFACE_COMPILE_DEFINITIONS ORT_API_MANUAL_INIT)
