# How long the slow tests take, in seconds under the sanitizers, most of
# it waiting (on the engine's pauses, on other programs, on clocks) or
# searching. ctest starts the costliest first, so that none of them is
# left to run alone at the end of a run; on a fresh build it has no times
# of its own yet. Pairs: a regular expression over Suite.Test, its cost;
# the first that matches counts, other tests cost nothing.
set(TEST_COSTS
  "^refereedGames\\." 30
  "^cecpThinkingTest\\." 14
  "^cecpMatesTest\\." 11
  "^cecp(DuringSearch)?Test\\." 8
  "^cecpLiveTest\\." 5
  "^sessionThreadsTest\\." 5
  "^DifferentialGame\\." 10
  "^(Deep|DeepMates|Search)/(Differential|Transpositions|perftTest)\\." 3
  "^(uci|uciLive|protocol)Test\\." 2)

# The cost of the tests named in ARGN (Suite.Test each) into OUT.
function(test_cost out)
  set(total 0)
  foreach(test IN LISTS ARGN)
    set(pairs ${TEST_COSTS})
    while(pairs)
      list(POP_FRONT pairs pattern cost)
      if(test MATCHES "${pattern}")
        math(EXPR total "${total} + ${cost}")
        break()
      endif()
    endwhile()
  endforeach()
  set(${out} ${total} PARENT_SCOPE)
endfunction()
