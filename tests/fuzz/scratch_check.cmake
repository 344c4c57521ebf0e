# Runs a fuzz target (or its replay build) with TMPDIR set to an empty folder and
# fails unless the target's scratch directory is gone afterwards, however the
# run ends: cmake -DEXE=... -DDIR=... -DCORPUS=... [-DRUNS=ON] -P scratch_check.cmake
# With RUNS, the libFuzzer ways of ending a run are tried: -runs and
# -max_total_time, each from a working directory with a relative corpus path, so
# the new units must land in that corpus and nowhere else.
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/tmp ${DIR}/work/corpus)
file(GLOB seeds ${CORPUS}/*)
file(COPY ${seeds} DESTINATION ${DIR}/work/corpus)
if(RUNS)
    set(ways "-runs=300" "-max_total_time=2")
else()
    set(ways "replay")
endif()
foreach(way IN LISTS ways)
    if(way STREQUAL "replay")
        set(command ${EXE} corpus)
    else()
        set(command ${EXE} ${way} -close_fd_mask=3 corpus)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${DIR}/tmp ${command}
                    WORKING_DIRECTORY ${DIR}/work RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${way}: ${EXE} ended with ${status}")
    endif()
    file(GLOB left ${DIR}/tmp/*)
    if(left)
        message(FATAL_ERROR "${way}: scratch left behind: ${left}")
    endif()
    file(GLOB work RELATIVE ${DIR}/work ${DIR}/work/*)
    if(NOT work STREQUAL "corpus")
        message(FATAL_ERROR "${way}: files written beside the corpus: ${work}")
    endif()
endforeach()
