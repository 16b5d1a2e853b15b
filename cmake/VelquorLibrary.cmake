# Folders that build a library of their own inside a top folder (style.md's upper floors). A top
# folder's library and test program leave them out; each has its library vq_<folder with '_'> and
# its test program <folder with '_'>_tests from tests/<folder>/.
set(VQ_NESTED_LIBRARIES platform/kit platform/jack platform/audio platform/midi platform/vst platform/ladspa platform/sfz
    playback/transcription ai/midigen ui/toolkit ui/window ui/controls ui/widgets
    editor/phraseeditor editor/songview standalone/hosting editor/midiimport editor/timeline editor/inspectors
    editor/inspectors/mastertrack editor/inspectors/phrase editor/inspectors/track editor/chords editor/ai editor/rules editor/melody
    editor/browsers editor/settings standalone/sampling editor/phraseeditor/page editor/recaster editor/chordpalette CACHE INTERNAL "")

# Drops from the list named by list_var the files under any nested library folder of root that
# lies below the folder being built (a nested library keeps its own files, and a library nested in
# another keeps the folder it lies in). The folder being built is the current source folder unless a
# third argument names it.
function(vq_drop_nested list_var root)
  set(own "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARGC GREATER 2)
    set(own "${ARGV2}")
  endif()
  set(kept)
  foreach(file IN LISTS ${list_var})
    set(nested FALSE)
    foreach(sub IN LISTS VQ_NESTED_LIBRARIES)
      string(FIND "${file}" "${root}/${sub}/" at)
      string(FIND "${own}/" "${root}/${sub}/" enclosing)
      if(at EQUAL 0 AND NOT "${root}/${sub}" STREQUAL "${own}" AND NOT enclosing EQUAL 0)
        set(nested TRUE)
      endif()
    endforeach()
    if(NOT nested)
      list(APPEND kept "${file}")
    endif()
  endforeach()
  set(${list_var} "${kept}" PARENT_SCOPE)
endfunction()

# vq_library(NAME DEPENDS ...): the static library of one folder, built from every source file
# below it except those of nested library folders. The project root is the include root, so
# headers are included as "framework/PString.h".
function(vq_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
  vq_drop_nested(sources "${CMAKE_SOURCE_DIR}")
  # EXCLUDE: files of the folder that another library of it builds.
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
  endforeach()
  if(sources)
    add_library(vq_${name} STATIC ${sources})
    target_include_directories(vq_${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(vq_${name} PUBLIC ${ARG_DEPENDS})
  else()
    # A folder that has headers only so far.
    add_library(vq_${name} INTERFACE)
    target_include_directories(vq_${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(vq_${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# vq_test(NAME SOURCES... LIBS ... [PASSES san tsan]): one GoogleTest executable, its cases registered with
# ctest and built by the vq_tests target. A checking build (VQ_PASS san or tsan) makes it only when PASSES
# names that pass.
# Test programs whose cases start JACK servers of their own (their test code is built at -O1, below). The cases
# that start one, those of the suites of a file that includes the test server or the MIDI peer
# (tests/support/JackServer.h, JackMidiPeer.h), run one at a time and with few other tests beside them, since
# servers on the dummy backend keep a sound card's pace and several at once on a busy machine miss their
# periods. The other cases of these programs (windows, fake devices, files) run beside each other: most of their
# time is spent waiting for a window or a program, and one at a time they made the longest stretch of
# `make test` on a small machine.
set(VQ_AUDIO_SERVER_TESTS standalone_tests platform_midi_tests platform_audio_tests)

# The suites (TEST, TEST_F, TEST_P, TYPED_TEST) of a test file, appended to the list named by out.
function(vq_test_suites_of out source)
  file(STRINGS "${source}" lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
  set(found ${${out}})
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[A-Z_]+\\( *([A-Za-z0-9_]+).*" "\\1" suite "${line}")
    list(APPEND found "${suite}")
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# A GoogleTest filter of every case of the named suites: Suite.Case, and Prefix/Suite.Case/Parameter for
# parameterised suites.
function(vq_suites_filter out)
  set(patterns "")
  foreach(suite IN LISTS ARGN)
    list(APPEND patterns "${suite}.*" "*/${suite}.*")
  endforeach()
  list(JOIN patterns ":" filter)
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()
# A checking pass's test or tests of one program, their names appended to the list named by out: the program
# as one test, or, when VQ_PASS_PARTS gives it a number of parts, that many tests named <program>.part<i>. The
# program's suites are dealt out to the parts in turn; the last part runs every case the others do not (so a
# suite the source scan does not see, a typed one say, still runs once), each part by a filter on the command
# line (not GoogleTest's sharding variables, which a test's child process of the same program would inherit).
# The parts start first: they are the longest of the pass.
function(vq_pass_parts out name)
  list(FIND VQ_PASS_PARTS ${name} at)
  set(parts 1)
  if(NOT at EQUAL -1)
    math(EXPR at "${at} + 1")
    list(GET VQ_PASS_PARTS ${at} parts)
  endif()
  set(suites "")
  foreach(source IN LISTS ARGN)
    vq_test_suites_of(suites "${source}")
  endforeach()
  list(LENGTH suites count)
  if(parts LESS 2 OR count LESS parts)
    add_test(NAME ${name} COMMAND ${name})
    set(${out} ${name} PARENT_SCOPE)
    return()
  endif()
  math(EXPR last "${parts} - 1")
  foreach(part RANGE ${last})
    set(part_suites_${part} "")
  endforeach()
  set(index 0)
  foreach(suite IN LISTS suites)
    math(EXPR part "${index} % ${parts}")
    list(APPEND part_suites_${part} ${suite})
    math(EXPR index "${index} + 1")
  endforeach()
  set(others "")
  set(tests "")
  foreach(part RANGE ${last})
    math(EXPR number "${part} + 1")
    if(part LESS last)
      vq_suites_filter(filter ${part_suites_${part}})
      list(APPEND others ${part_suites_${part}})
    else()
      vq_suites_filter(filter ${others})
      set(filter "-${filter}")
    endif()
    add_test(NAME ${name}.part${number} COMMAND ${name} "--gtest_filter=${filter}")
    set_tests_properties(${name}.part${number} PROPERTIES COST 1000)
    list(APPEND tests ${name}.part${number})
  endforeach()
  set(${out} ${tests} PARENT_SCOPE)
endfunction()

# Sixteen test files to a batch parse GoogleTest and the engine's headers half as often as eight: a third less
# compile work for the test programs, at about 1 GB per compiler at most. The plain build, which builds every
# test file, takes 32: its larger programs' batches then share their headers and the code they instantiate
# twice as widely. In a cold build on two cores beside one with 16, the model's, generators' and editor's tests
# compiled in a fifth less time (164, 102 and 94 s of compiling down to 129, 79 and 73), at 1.7 GB per
# compiler at most (the song view's first batch). The checking builds, which batch a share of each program's
# files, keep 16.
if(VQ_PASS)
  set(VQ_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Test sources per unity batch")
else()
  set(VQ_TEST_UNITY_BATCH_SIZE 32 CACHE STRING "Test sources per unity batch")
endif()

function(vq_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PASSES" ${ARGN})
  if(VQ_PASS AND NOT VQ_PASS IN_LIST ARG_PASSES)
    return()
  endif()
  if(VQ_SANITIZE)
    list(APPEND ARG_SOURCES "${CMAKE_SOURCE_DIR}/tests/support/LsanSuppressions.cpp")
  endif()
  if(VQ_TSAN)
    list(APPEND ARG_SOURCES "${CMAKE_SOURCE_DIR}/tests/support/TsanSuppressions.cpp")
  endif()
  # The files whose test code plays a JACK server's peer (they include tests/support/JackServer.h or
  # JackMidiPeer.h): their suites run one at a time, and in the programs of VQ_AUDIO_SERVER_TESTS their code is
  # built at -O1 (below).
  set(server_sources "")
  foreach(source IN LISTS ARG_SOURCES)
    file(STRINGS "${source}" server_includes REGEX "^#include \"tests/support/(JackServer|JackMidiPeer)\\.h\"")
    if(server_includes)
      list(APPEND server_sources "${source}")
    endif()
  endforeach()
  set(optimised_sources "")
  if(NOT VQ_FULL_DEBUG_INFO AND name IN_LIST VQ_AUDIO_SERVER_TESTS)
    set(optimised_sources ${server_sources})
  endif()
  set(program_sources ${ARG_SOURCES})
  if(optimised_sources)
    list(REMOVE_ITEM program_sources ${optimised_sources})
  endif()
  add_executable(${name} ${program_sources})
  # Every program can run under another locale (tests/support/TestLocale.cpp), and runs a statement expected to
  # end the process in a fresh process (tests/support/DeathTestStyle.cpp): the same two files for every program,
  # compiled once for all of them rather than once a program (parsing GoogleTest took 2-4 s a program).
  if(NOT TARGET vq_test_process_setup)
    add_library(vq_test_process_setup OBJECT "${CMAKE_SOURCE_DIR}/tests/support/TestLocale.cpp"
                                             "${CMAKE_SOURCE_DIR}/tests/support/DeathTestStyle.cpp")
    target_link_libraries(vq_test_process_setup PRIVATE GTest::gtest)
  endif()
  target_link_libraries(${name} PRIVATE vq_test_process_setup)
  # Test files are compiled in unity batches too: GoogleTest and the engine's headers are then parsed once per
  # batch, not once per file (a precompiled header was tried: each compile then mapped a header image of over
  # 100 MB, and cold builds took as long). Helpers at file scope must so have names of their own within a test
  # program; a file that cannot (a third-party header's macros, say) is listed in VQ_TEST_UNITY_SKIP.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VQ_TEST_UNITY_BATCH_SIZE})
  # In a batch each test file is an included file, and g++ takes a fixture of its anonymous namespace under a
  # test's class for a header's type used across files.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  foreach(source IN LISTS ARG_SOURCES)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}/tests" "${source}")
    if(relative IN_LIST VQ_TEST_UNITY_SKIP)
      set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  # The test code itself is not optimised (the libraries it calls keep their optimisation): its time goes into
  # the calls, and a batch of test files compiles in about two thirds of the time -O1 takes, half under the
  # sanitizers. In the programs of VQ_AUDIO_SERVER_TESTS the files that play a JACK server's peer keep -O1:
  # that code runs in the server's periods, and a slow peer drops what a test counts on. They are batched
  # apart, in a library of objects with the program's own definitions and include folders; the other files of
  # these programs (four in five of the standalone's) compile unoptimised.
  if(NOT VQ_FULL_DEBUG_INFO)
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0>)
    if(optimised_sources)
      add_library(${name}_server_peers OBJECT ${optimised_sources})
      set_target_properties(${name}_server_peers PROPERTIES UNITY_BUILD ON
                                                            UNITY_BUILD_BATCH_SIZE ${VQ_TEST_UNITY_BATCH_SIZE})
      target_compile_options(${name}_server_peers PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>
                                                          $<$<CONFIG:RelWithDebInfo>:-O1>)
      target_compile_definitions(${name}_server_peers PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
      target_include_directories(${name}_server_peers PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
      target_link_libraries(${name}_server_peers PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
      target_link_libraries(${name} PRIVATE ${name}_server_peers)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(VQ_PASS)
    # A checking pass runs each program once: a process per case pays the sanitizer's start-up hundreds of
    # times. A failure still names its case in the program's output.
    # The longest programs (VQ_PASS_PARTS) run as several processes instead, each over a share of the
    # program's suites, so that the cores of a small machine run them side by side rather than one core
    # running one program for minutes at the end of the pass.
    vq_pass_parts(tests ${name} ${ARG_SOURCES})
    set_tests_properties(${tests} PROPERTIES ENVIRONMENT "VQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    # A program that holds a test against a real peer carries the peer label as a whole (VQ_PEER_FILES).
    foreach(source IN LISTS ARG_SOURCES)
      if(source IN_LIST VQ_PEER_FILES)
        set_tests_properties(${tests} PROPERTIES LABELS peer)
        break()
      endif()
    endforeach()
  else()
    # The suites whose cases start JACK servers of their own (see VQ_AUDIO_SERVER_TESTS).
    set(server_suites "")
    foreach(source IN LISTS server_sources)
      vq_test_suites_of(server_suites "${source}")
    endforeach()
    # Besides one at a time, such a case takes three of make test's four places on a two-core machine (make
    # test runs twice JOBS tests at once): a server starved by three busy neighbours missed its periods.
    # Their cost puts them first: left to the end, where ctest had put them, they ran one after another with
    # the machine's other places empty (three minutes on two cores).
    set(lock RESOURCE_LOCK jack_servers PROCESSORS 3 COST 2000)
    set(environment ENVIRONMENT "VQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    # The suites that a script under tests/host runs (VQ_HOST_SCRIPT_FILES): ctest runs that script, and so
    # not these cases on their own as well.
    set(host_suites "")
    foreach(source IN LISTS ARG_SOURCES)
      if(source IN_LIST VQ_HOST_SCRIPT_FILES)
        vq_test_suites_of(host_suites "${source}")
      endif()
    endforeach()
    set(left_out "")
    if(host_suites)
      list(REMOVE_ITEM server_suites ${host_suites})
      vq_suites_filter(host_filter ${host_suites})
      list(APPEND left_out "${host_filter}")
    endif()
    if(server_suites)
      vq_suites_filter(server_filter ${server_suites})
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${server_filter}"
                           PROPERTIES ${environment} ${lock})
      list(APPEND left_out "${server_filter}")
    endif()
    if(left_out)
      list(JOIN left_out ":" left_out_filter)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${left_out_filter}"
                           PROPERTIES ${environment})
    else()
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${environment})
    endif()
    # The locale pass: the program's file and parser tests (the suites of its VQ_SAN_TESTS files) once more,
    # each in a process of its own as above, under a locale with a comma as the decimal mark (label
    # "locale", names ending in ".de_DE"). They must give the same results.
    set(suites "")
    foreach(source IN LISTS ARG_SOURCES)
      if(source IN_LIST VQ_LOCALE_FILES)
        vq_test_suites_of(suites "${source}")
      endif()
    endforeach()
    if(host_suites AND suites)
      list(REMOVE_ITEM suites ${host_suites})
    endif()
    set(locale_server_suites "")
    foreach(suite IN LISTS server_suites)
      if(suite IN_LIST suites)
        list(APPEND locale_server_suites "${suite}")
        list(REMOVE_ITEM suites "${suite}")
      endif()
    endforeach()
    set(locale ${environment} ENVIRONMENT_MODIFICATION "VQ_TEST_LOCALE=set:de_DE.UTF-8" LABELS locale)
    if(suites)
      vq_suites_filter(filter ${suites})
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}" TEST_SUFFIX ".de_DE"
                           PROPERTIES ${locale})
    endif()
    if(locale_server_suites)
      vq_suites_filter(filter ${locale_server_suites})
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${filter}" TEST_SUFFIX ".de_DE"
                           PROPERTIES ${locale} ${lock})
    endif()
  endif()
  add_dependencies(vq_tests ${name})
endfunction()
