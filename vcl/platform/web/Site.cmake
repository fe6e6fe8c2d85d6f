# Writes the page's index.html from its template, with the program's icon as a data: address, so
# that the page asks for nothing but its script and its code.
execute_process(COMMAND base64 -w0 "${ICON}" OUTPUT_VARIABLE GLIDEBOX_ICON_BASE64
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot encode ${ICON}")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
