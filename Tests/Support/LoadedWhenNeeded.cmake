# Fails when PROGRAM lists one of LIBRARIES among the libraries the dynamic linker maps before main():
# those are loaded by the program when first needed, and linking one again would put its mapping and
# relocation back into every start.
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READELF} could not read ${PROGRAM}")
endif()
if(NOT dynamic MATCHES "\\(NEEDED\\)")
  message(FATAL_ERROR "${PROGRAM} lists no library at all: not what this check reads")
endif()
foreach(library IN LISTS LIBRARIES)
  if(dynamic MATCHES "\\[${library}\\.so")
    message(FATAL_ERROR "${PROGRAM} is linked to ${library}, which it must load only when first used")
  endif()
endforeach()
