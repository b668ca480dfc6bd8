# Checks QuillonListSuites.cmake against made-up listings: cmake -D WORK=<folder> -P <this file>.
# A fake executable prints each listing; add_test and set_tests_properties are recorded instead of
# run.
cmake_minimum_required(VERSION 3.25)
if(NOT WORK)
  message(FATAL_ERROR "give -D WORK=<scratch folder>")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Names and arguments are recorded with visible stand-ins for the characters that give a CMake list
# its structure, so that each is compared whole: a name split in two or joined with the next one
# shows.
function(visible text variable)
  string(REPLACE "\\" "<backslash>" text "${text}")
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
function(add_test name)
  visible("${name}" name)
  set(command "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    visible("${ARGV${i}}" argument)
    list(APPEND command "${argument}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY recorded_tests "${name}")
  set_property(GLOBAL PROPERTY "command ${name}" "${command}")
endfunction()
function(set_tests_properties name keyword)
  visible("${name}" name)
  set(properties "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 2 ${last})
    visible("${ARGV${i}}" argument)
    list(APPEND properties "${argument}")
  endforeach()
  set_property(GLOBAL PROPERTY "properties ${name}" "${properties}")
endfunction()

# Runs the lister over an executable that prints `listing` and exits with `status` ("missing": no
# executable, "no launcher": no test launcher); the names of the tests it adds go to `names`.
function(list_suites listing status names)
  set_property(GLOBAL PROPERTY recorded_tests "")
  file(REMOVE "${WORK}/fake_tests" "${WORK}/fake_launcher")
  if(NOT status STREQUAL "missing")
    file(WRITE "${WORK}/listing.txt" "${listing}")
    file(WRITE "${WORK}/fake_tests" "#!/bin/sh\ncat '${WORK}/listing.txt'\nexit ${status}\n")
    file(CHMOD "${WORK}/fake_tests" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()
  if(NOT status STREQUAL "no launcher")
    file(WRITE "${WORK}/fake_launcher" "")
  else()
    file(WRITE "${WORK}/fake_tests" "#!/bin/sh\ncat '${WORK}/listing.txt'\n")
  endif()
  set(QUILLON_SUITES_TARGET fake_tests)
  set(QUILLON_SUITES_EXECUTABLE "${WORK}/fake_tests")
  set(QUILLON_SUITES_LAUNCHER "${WORK}/fake_launcher")
  set(QUILLON_SUITES_WORKING_DIRECTORY "${WORK}")
  set(QUILLON_SUITES_LABELS concurrency)
  set(QUILLON_SUITES_TIMEOUT 123)
  set(QUILLON_SUITES_CMAKE "${CMAKE_COMMAND}")
  include("${CMAKE_CURRENT_LIST_DIR}/QuillonListSuites.cmake")
  get_property(recorded GLOBAL PROPERTY recorded_tests)
  list(SORT recorded)
  set(${names} "${recorded}" PARENT_SCOPE)
endfunction()

# expect_equal(<what> <actual> <expected>) and expect_failing(<test> <text>, a text the test's
# command must print as it fails, made visible): each mismatch is noted and all are reported at the
# end.
set(failures "")
function(expect_equal what actual expected)
  if(NOT actual STREQUAL expected)
    set(failures "${failures}\n  ${what}: [${actual}], expected [${expected}]" PARENT_SCOPE)
  endif()
endfunction()
function(expect_failing name text)
  get_property(command GLOBAL PROPERTY "command ${name}")
  if(NOT command)
    set(failures "${failures}\n  no test ${name}" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  # CMake wraps a message's lines at a width, so where the text breaks depends on the build's path.
  string(REGEX REPLACE "[ \t\r\n]+" " " out "${out}")
  string(FIND "${out}" "${text}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    set(failures "${failures}\n  ${name} ended with ${result} and printed: ${out}" PARENT_SCOPE)
  endif()
  get_property(properties GLOBAL PROPERTY "properties ${name}")
  if(NOT properties MATCHES "LABELS;concurrency")
    set(failures "${failures}\n  ${name} lacks the label: ${properties}" PARENT_SCOPE)
  endif()
endfunction()

# Every kind of suite line; generated suite names holding the characters that structure a CMake
# list (each followed by a suite that must still be there); a parameter whose printed value holds
# them; and a line that is no part of a listing.
string(CONCAT listing
  "Plain.\n  First\n  DISABLED_Second\n"
  "Prefix/Param.\n  Case/0  # GetParam() = [1; 2\n  Case/1  # GetParam() = ]\\\n"
  "Typed/0.  # TypeParam = std::pair<int, char>\n  Test\n"
  "Typed/std::map<a-b>*?.  # TypeParam = x. y\n  Test\n"
  "Typed/semi;colon.  # TypeParam = int\n  Test\n"
  "Typed/open[bracket.  # TypeParam = int\n  Test\n"
  "Typed/close]bracket.  # TypeParam = int\n  Test\n"
  "Typed/trailing\\.  # TypeParam = int\n  Test\n"
  "Dotted.\n  Test\n"
  "Dotted.v1.2.  # TypeParam = y\n  Test\n"
  "DISABLED_Off.\n  Test\n"
  "Prefix/DISABLED_Off.\n  Test\n"
  "a stray [line; ending\\\n"
  "Last.\n  Test\n")
list_suites("${listing}" 0 names)
set(expected "Dotted;Dotted.v1.2;LISTING_LINE_27;Last;Plain;Prefix/Param;Typed/0;Typed/close<close>bracket"
             "Typed/open<open>bracket;Typed/semi<semicolon>colon;Typed/std::map<a-b>*?;Typed/trailing<backslash>")
list(TRANSFORM expected PREPEND "fake_tests.")
expect_equal("tests" "${names}" "${expected}")
foreach(case IN ITEMS
        "Plain|Plain.*" "Prefix/Param|Prefix/Param.*" "Typed/0|Typed/0.*"
        "Typed/std::map<a-b>*?|Typed/std??map<a?b>??.*" "Typed/semi<semicolon>colon|Typed/semi<semicolon>colon.*"
        "Typed/open<open>bracket|Typed/open<open>bracket.*" "Typed/close<close>bracket|Typed/close<close>bracket.*"
        "Typed/trailing<backslash>|Typed/trailing<backslash>.*" "Dotted|Dotted.*-Dotted.*.*"
        "Dotted.v1.2|Dotted.v1.2.*" "Last|Last.*")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 suite)
  list(GET case 1 filter)
  get_property(command GLOBAL PROPERTY "command fake_tests.${suite}")
  expect_equal("${suite}'s command" "${command}" "${WORK}/fake_launcher;${WORK}/fake_tests;--gtest_filter=${filter}")
  get_property(properties GLOBAL PROPERTY "properties fake_tests.${suite}")
  expect_equal("${suite}'s properties" "${properties}"
               "WORKING_DIRECTORY;${WORK};TIMEOUT;123;LABELS;concurrency;SKIP_RETURN_CODE;77")
endforeach()
expect_failing(fake_tests.LISTING_LINE_27 "'a stray <open>line<semicolon> ending<backslash>'")

# A test line before any suite.
list_suites("  Orphan\nPlain.\n  Test\n" 0 names)
expect_equal("orphan test line" "${names}" "fake_tests.LISTING_LINE_1;fake_tests.Plain")

# A listing that fails, one that is empty (an executable that ends before its main lists), an
# executable that is not built and a launcher that is not built: failing tests with the labels of
# the suites they stand for.
list_suites("Plain.\n  Test\n" 1 names)
expect_equal("failed listing" "${names}" "fake_tests_NOT_LISTED")
expect_failing(fake_tests_NOT_LISTED "Plain.")
foreach(empty IN ITEMS "" "\n")
  list_suites("${empty}" 0 names)
  expect_equal("empty listing" "${names}" "fake_tests_NOT_LISTED")
  expect_failing(fake_tests_NOT_LISTED "printed no test")
endforeach()
list_suites("" missing names)
expect_equal("missing executable" "${names}" "fake_tests_NOT_BUILT")
expect_failing(fake_tests_NOT_BUILT "is not built")
list_suites("Plain.\n  Test\n" "no launcher" names)
expect_equal("missing launcher" "${names}" "fake_tests_NOT_BUILT")

if(failures)
  message(FATAL_ERROR "The suite listing went wrong:${failures}")
endif()
