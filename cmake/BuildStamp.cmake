# QOHDR_BUILD_STAMP: the time of this configuration and the revision of its sources.
execute_process(COMMAND git rev-parse --short=8 HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT revision)
  set(revision 00000000)
endif()
string(TIMESTAMP time "%a %b %d %H:%M:%S %Y")
set(QOHDR_BUILD_STAMP "${time}_v${revision}_")
