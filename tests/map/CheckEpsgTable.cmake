# Runs the EPSG table generator on a PROJ database and compares what it writes with the committed table.
# cmake -DGENERATOR=<program> -DDATABASE=<proj.db> -DEXPECTED=<table> -DACTUAL=<output> -P CheckEpsgTable.cmake
get_filename_component(_dir "${ACTUAL}" DIRECTORY)
file(MAKE_DIRECTORY "${_dir}")
execute_process(COMMAND "${GENERATOR}" "${DATABASE}" "${ACTUAL}" RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the generator failed (${_result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED}" "${ACTUAL}" RESULT_VARIABLE _same)
if(NOT _same EQUAL 0)
  message(FATAL_ERROR "${ACTUAL} differs from ${EXPECTED}; compare them, then run the generator again to update the table")
endif()
