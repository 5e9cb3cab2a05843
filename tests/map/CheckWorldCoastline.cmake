# Runs the coastline tool and compares what it writes with the committed background map. Skipped
# ("SKIPPED:" in the output) when no Python interpreter can import geopandas.
# cmake -DTOOL=<WorldCoastline.py> -DEXPECTED=<WorldCoastline.shp> -DACTUAL=<output> -P CheckWorldCoastline.cmake
set(_python "")
# Debian's python3-geopandas belongs to the system's interpreter, which another python3 on the PATH
# may hide.
foreach(_candidate /usr/bin/python3 python3)
  execute_process(COMMAND ${_candidate} -c "import geopandas"
    RESULT_VARIABLE _found OUTPUT_QUIET ERROR_QUIET)
  if(_found EQUAL 0)
    set(_python ${_candidate})
    break()
  endif()
endforeach()
if(NOT _python)
  message("SKIPPED: no Python with geopandas (Debian's python3-geopandas)")
  return()
endif()
get_filename_component(_dir "${ACTUAL}" DIRECTORY)
file(MAKE_DIRECTORY "${_dir}")
execute_process(COMMAND ${_python} "${TOOL}" "${ACTUAL}" RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the tool failed (${_result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${EXPECTED}" "${ACTUAL}" RESULT_VARIABLE _same)
if(NOT _same EQUAL 0)
  message(FATAL_ERROR "${ACTUAL} differs from ${EXPECTED}; compare them, then run the tool again to update the map")
endif()
