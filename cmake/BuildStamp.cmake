# QOHDR_BUILD_STAMP: the revision of the sources and the time it was committed. It changes with the
# revision alone, so that configuring again rebuilds nothing.
execute_process(COMMAND git log -1 --format=%h%n%cd --abbrev=8 "--date=format:%a %b %d %H:%M:%S %Y"
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(revision MATCHES "^([0-9a-f]+)\n(.+)$")
  set(QOHDR_BUILD_STAMP "${CMAKE_MATCH_2}_v${CMAKE_MATCH_1}_")
else()
  set(QOHDR_BUILD_STAMP "unknown_v00000000_")
endif()
