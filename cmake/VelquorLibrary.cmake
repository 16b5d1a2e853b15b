# vq_library(NAME DEPENDS ...): the static library of one top folder, built from every
# source file below it. The project root is the include root, so headers are included
# as "framework/PString.h".
function(vq_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.c")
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

# vq_test(NAME SOURCES... LIBS ...): one GoogleTest executable, its cases registered with ctest.
function(vq_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(VQ_SANITIZE)
    list(APPEND ARG_SOURCES "${CMAKE_SOURCE_DIR}/tests/support/LsanSuppressions.cpp")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VQ_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
