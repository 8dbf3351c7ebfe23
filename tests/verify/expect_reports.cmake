# Each NAME.sy of DIR must fail `sysy-frontend --verify` with status 1, the
# report NAME.report on standard error and nothing on standard output. Run
# from DIR, so that the report names the file NAME.sy.
#   cmake -DFRONTEND=<program> -DDIR=<folder> -P expect_reports.cmake
file(GLOB sources RELATIVE ${DIR} ${DIR}/*.sy)
if(NOT sources)
  message(FATAL_ERROR "no .sy files in ${DIR}")
endif()
set(failures "")
foreach(source IN LISTS sources)
  string(REGEX REPLACE "\\.sy$" ".report" report "${source}")
  if(NOT EXISTS "${DIR}/${report}")
    string(APPEND failures "${source}: no ${report} beside it\n")
    continue()
  endif()
  file(READ "${DIR}/${report}" expected)
  execute_process(COMMAND "${FRONTEND}" --verify "${source}" WORKING_DIRECTORY "${DIR}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL "1" OR NOT out STREQUAL "" OR NOT err STREQUAL expected)
    string(APPEND failures "${source}: status ${status}\n--- expected (${report})\n${expected}--- got\n${err}${out}\n")
  endif()
endforeach()
if(failures)
  message("${failures}")  # as it stands, where FATAL_ERROR would reflow it
  message(FATAL_ERROR "files of ${DIR} that did not give their report: see above")
endif()
