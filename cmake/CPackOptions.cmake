# Read by cpack before it makes a package. Every time in the archives is SOURCE_DATE_EPOCH, as
# Debian's reproducible builds set it: the caller's when it has one, else the time of the last
# commit of the source, else (a tree without git) that of dist/changelog's latest entry. With the
# owners (root) and the order of the files fixed by CPack, two builds of one source make the same
# bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct
    WORKING_DIRECTORY "${CPACK_GLIDEBOX_SOURCE_DIR}"
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    file(STRINGS "${CPACK_GLIDEBOX_SOURCE_DIR}/dist/changelog" signature REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- [^>]*>  " "" date "${signature}")
    execute_process(COMMAND date -u -d "${date}" +%s
      OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed OR NOT epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "no time for the package: no git and no date in dist/changelog")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
