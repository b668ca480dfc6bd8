# How long one test may run, in seconds, before ctest stops it and fails it (a hang then fails the
# run instead of holding it): every suite (below) and every other test registered outside them
# (fuzz replays, the corpus walk under memory limits, the generator's tests). The slowest suite,
# msg_reader_tests.EmailAddress, takes 46 to 75 s under AddressSanitizer with 4 to 8 suites at
# once on a busy machine, and the slowest under ThreadSanitizer 31 to 44 s: ten minutes leave ample
# room, and ./test.sh also bounds the whole run.
# A build may set another (-DQUILLON_SUITE_TIMEOUT=seconds).
if(NOT DEFINED QUILLON_SUITE_TIMEOUT)
  set(QUILLON_SUITE_TIMEOUT 600)
endif()

# quillon_add_test_suites(<target> WORKING_DIRECTORY <dir> [LABELS labels...])
#
# Registers each GoogleTest suite of the test executable <target> as one ctest test,
# "<target>.<Suite>", which runs `<target> --gtest_filter=<Suite>.*` in <dir> through the test
# launcher (testing/TestLauncher.cpp) with the time-out QUILLON_SUITE_TIMEOUT. The suites are
# listed when ctest starts (the executable's --gtest_list_tests), so adding a test needs no edit
# here. A suite whose tests all skip shows as skipped; see QuillonListSuites.cmake for the rest.
#
# One process per suite rather than per test: under the sanitizers most of a short test's cost is
# the start and exit of its process (the sanitizer runtime, the leak scan, faulting in a large
# executable), paid about four times less often this way. Tests of one suite share their process,
# as GoogleTest runs them anyway; suites stay apart.
function(quillon_add_test_suites target)
  cmake_parse_arguments(Q "" "WORKING_DIRECTORY" "LABELS" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
       "set(QUILLON_SUITES_TARGET [==[${target}]==])\n\
set(QUILLON_SUITES_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n\
set(QUILLON_SUITES_LAUNCHER [==[$<TARGET_FILE:quillon_test_launcher>]==])\n\
set(QUILLON_SUITES_WORKING_DIRECTORY [==[${Q_WORKING_DIRECTORY}]==])\n\
set(QUILLON_SUITES_LABELS [==[${Q_LABELS}]==])\n\
set(QUILLON_SUITES_TIMEOUT [==[${QUILLON_SUITE_TIMEOUT}]==])\n\
set(QUILLON_SUITES_CMAKE [==[${CMAKE_COMMAND}]==])\n\
include([==[${PROJECT_SOURCE_DIR}/cmake/QuillonListSuites.cmake]==])\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  # Building the executable builds what runs it (also for `--target concurrency_tests`).
  add_dependencies(${target} quillon_test_launcher)
endfunction()

# quillon_add_google_test(<name> <target> [arguments...] [ENVIRONMENT assignments...])
#
# One ctest test <name> that runs the GoogleTest executable <target> with <arguments> through the
# test launcher, as a suite runs: the time-out QUILLON_SUITE_TIMEOUT, shown as skipped when every
# test it ran skipped. For runs outside the suites (another filter, other sanitizer options).
function(quillon_add_google_test name target)
  cmake_parse_arguments(Q "" "" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${name} COMMAND quillon_test_launcher "$<TARGET_FILE:${target}>" ${Q_UNPARSED_ARGUMENTS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${QUILLON_SUITE_TIMEOUT} SKIP_RETURN_CODE 77)
  if(Q_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${Q_ENVIRONMENT}")
  endif()
endfunction()
