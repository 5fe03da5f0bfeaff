# Registers the tests of a GoogleTest binary with ctest in groups: the
# tests of one suite, at most GROUP_SIZE of them and GROUP_COST seconds
# (tests/costs.cmake) per entry, for the sanitizer build, where every start
# of the instrumented binary is slow. A long suite still spreads over
# several entries that run side by side.
# Run after each link with -DTEST_BINARY=... -DOUTPUT=... -DWORKING_DIRECTORY=...
# and optionally -DPREFIX=... (before each entry's name) -DLABELS=... (each
# entry's); ctest includes OUTPUT.
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)
include(${CMAKE_CURRENT_LIST_DIR}/costs.cmake)
set(GROUP_SIZE 8)
set(GROUP_COST 20)
# Suites of long tests (whole games against other programs) get an entry
# per test, named after it, so that they run side by side instead of one
# after the other.
set(ONE_TEST_PER_ENTRY refereedGames)
# Refereed games are the longest of the sanitizer build's tests, and the
# least steady (a game's length is its own), and the differential tests of
# both searches the most work for it (the game search's against its plain
# reference alone took a quarter of the sanitized run); `make soak` runs
# them (label "soak"), beside its own sanitized games, and `make test` with
# the release build only.
set(SOAK_ONLY "^(refereedGames\\..*|Search/(Differential|Transpositions)\\..*|gameSearchQuiescence\\..*)$")
execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed (${status}):\n${listing}")
endif()
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
set(suite "")
set(filter "")
set(count 0)
set(cost 0)
set(part 0)
# Writes the entry for the tests gathered so far.
macro(flush_group)
  if(count GREATER 0)
    math(EXPR part "${part} + 1")
    if(size EQUAL 1)
      set(name "${PREFIX}${filter}")
    else()
      set(name "${PREFIX}${suite}#${part}")
    endif()
    set(labels ${LABELS})
    if(filter MATCHES "${SOAK_ONLY}")
      list(APPEND labels soak)
    endif()
    set(properties "WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] COST ${cost}")
    if(labels)
      string(APPEND properties " LABELS [==[${labels}]==]")
    endif()
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_BINARY}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES ${properties})\n")
    set(filter "")
    set(count 0)
    set(cost 0)
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    # A suite line: its name ends with a dot; its tests follow, indented.
    # (flush_group matches patterns of its own.)
    set(next_suite "${CMAKE_MATCH_1}")
    flush_group()
    set(suite "${next_suite}")
    set(part 0)
    set(size ${GROUP_SIZE})
    if(suite IN_LIST ONE_TEST_PER_ENTRY)
      set(size 1)
    endif()
  elseif(line MATCHES "^  ([^ ]+)")
    if(suite STREQUAL "")
      message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests: a test outside a suite: ${line}")
    endif()
    set(test "${suite}.${CMAKE_MATCH_1}")
    test_cost(test_seconds "${test}")
    math(EXPR group_seconds "${cost} + ${test_seconds}")
    if(count EQUAL size OR (count GREATER 0 AND group_seconds GREATER GROUP_COST))
      flush_group()
    endif()
    if(filter STREQUAL "")
      set(filter "${test}")
    else()
      string(APPEND filter ":${test}")
    endif()
    math(EXPR count "${count} + 1")
    math(EXPR cost "${cost} + ${test_seconds}")
  endif()
endforeach()
flush_group()
if(script STREQUAL "")
  message(FATAL_ERROR "${TEST_BINARY} lists no tests")
endif()
file(WRITE "${OUTPUT}" "${script}")
