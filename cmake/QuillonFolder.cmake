# quillon_folder(<folder> [DEPS libs...] [TEST_DEPS libs...])
#
# Makes, for the calling folder, the static library quillon_<folder> from every .cpp below it that
# is not a test, the test executable <folder>_tests from every *Test.cpp, and
# <folder>_concurrency_tests from every *ConcurrencyTest.cpp (tests labelled "concurrency").
# Files are found by pattern, so adding a source needs no edit here.
#
# Each test executable also compiles testing/SourceFolder.cpp with QUILLON_SOURCE_FOLDER defined as
# the calling folder's absolute source path, so TestSupport::SourceFolder() finds the folder's own
# files (a README, test data) whatever the working folder. The definition is set on that one
# source only: every other file compiles with the same command line in any checkout, so a compiler
# cache serves a clone in another folder.
function(quillon_folder folder)
  cmake_parse_arguments(Q "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(lib_sources "")
  set(test_sources "")
  set(concurrency_sources "")
  foreach(src IN LISTS all_sources)
    get_filename_component(name "${src}" NAME)
    if(name IN_LIST Q_EXCLUDE)
      continue()
    elseif(name MATCHES "ConcurrencyTest\\.cpp$")
      list(APPEND concurrency_sources "${src}")
    elseif(name MATCHES "Test\\.cpp$")
      list(APPEND test_sources "${src}")
    else()
      list(APPEND lib_sources "${src}")
    endif()
  endforeach()

  set(lib quillon_${folder})
  if(lib_sources)
    add_library(${lib} STATIC ${lib_sources})
    target_include_directories(${lib} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${lib} PUBLIC ${Q_DEPS})
  else()
    add_library(${lib} INTERFACE)
    target_include_directories(${lib} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${lib} INTERFACE ${Q_DEPS})
  endif()

  if(QUILLON_FUZZ)
    return()
  endif()
  set(source_folder_cpp "${PROJECT_SOURCE_DIR}/testing/SourceFolder.cpp")
  set_source_files_properties("${source_folder_cpp}" PROPERTIES
                              COMPILE_DEFINITIONS "QUILLON_SOURCE_FOLDER=\"${CMAKE_CURRENT_SOURCE_DIR}\"")
  if(test_sources)
    add_executable(${folder}_tests ${test_sources} "${source_folder_cpp}")
    # Users before what they use: no library needs to be repeated on the link line (a library
    # linked whole must appear once, see quillon_link_for_extensions).
    target_link_libraries(${folder}_tests PRIVATE quillon_test_main quillon_testing ${Q_TEST_DEPS} ${lib}
                          GTest::gmock GTest::gtest)
    gtest_discover_tests(${folder}_tests DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" DISCOVERY_TIMEOUT 60)
  endif()
  if(concurrency_sources)
    add_executable(${folder}_concurrency_tests ${concurrency_sources} "${source_folder_cpp}")
    target_link_libraries(${folder}_concurrency_tests PRIVATE ${lib} ${Q_TEST_DEPS} quillon_testing
                          quillon_test_main GTest::gmock GTest::gtest)
    gtest_discover_tests(${folder}_concurrency_tests DISCOVERY_MODE PRE_TEST
                         WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS concurrency)
    add_dependencies(concurrency_tests ${folder}_concurrency_tests)
  endif()
endfunction()

# quillon_link_for_extensions(<executable>)
#
# An executable that may load extension modules (shared objects built against the logging
# library's headers) links quillon_logging and quillon_platform whole and exports its symbols, so
# a module finds every function of ours it calls, also those the executable itself never uses.
# The libraries reach the executable through plain links (quillon_app, the folder libraries); the
# override properties give every such link the whole-archive feature. A second, explicit
# $<LINK_LIBRARY:WHOLE_ARCHIVE,...> item would make CMake list a library twice, and an archive
# taken whole twice defines every symbol twice: link the executable's libraries in dependency
# order so that each appears once.
function(quillon_link_for_extensions target)
  set_target_properties(${target} PROPERTIES
                        ENABLE_EXPORTS ON
                        LINK_LIBRARY_OVERRIDE_quillon_logging WHOLE_ARCHIVE
                        LINK_LIBRARY_OVERRIDE_quillon_platform WHOLE_ARCHIVE)
endfunction()
