# Registers the tests of a GoogleTest binary with ctest in groups: the
# tests of one suite, at most GROUP_SIZE of them per entry, for the
# sanitizer build, where every start of the instrumented binary is slow.
# A long suite still spreads over several entries that run side by side.
# Run after each link with -DTEST_BINARY=... -DOUTPUT=... -DWORKING_DIRECTORY=...;
# ctest includes OUTPUT.
cmake_policy(SET CMP0057 NEW) # if(... IN_LIST ...)
set(GROUP_SIZE 8)
# Suites of long tests (whole games against other programs) get an entry
# per test, so that they run side by side instead of one after the other.
set(ONE_TEST_PER_ENTRY refereedGames)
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
set(part 0)
# Writes the entry for the tests gathered so far.
macro(flush_group)
  if(count GREATER 0)
    math(EXPR part "${part} + 1")
    set(name "${suite}#${part}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${TEST_BINARY}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
    set(filter "")
    set(count 0)
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    # A suite line: its name ends with a dot; its tests follow, indented.
    flush_group()
    set(suite "${CMAKE_MATCH_1}")
    set(part 0)
    set(size ${GROUP_SIZE})
    if(suite IN_LIST ONE_TEST_PER_ENTRY)
      set(size 1)
    endif()
  elseif(line MATCHES "^  ([^ ]+)")
    if(count EQUAL size)
      flush_group()
    endif()
    if(filter STREQUAL "")
      set(filter "${suite}.${CMAKE_MATCH_1}")
    else()
      string(APPEND filter ":${suite}.${CMAKE_MATCH_1}")
    endif()
    math(EXPR count "${count} + 1")
  endif()
endforeach()
flush_group()
if(script STREQUAL "")
  message(FATAL_ERROR "${TEST_BINARY} lists no tests")
endif()
file(WRITE "${OUTPUT}" "${script}")
