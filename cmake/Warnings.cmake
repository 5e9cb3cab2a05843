# Every target of the project builds warning-free under these flags.
function(ostrolux_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unknown-pragmas)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Tables of aggregates elide inner braces, which is standard C++ and which g++ accepts quietly.
    target_compile_options(${target} PRIVATE -Wno-missing-braces)
  endif()
endfunction()

# A module library: every .cpp of its folder and its sub-folders, headers included from the
# repository root. DEPENDS names the libraries it uses (public, so users of the module get them).
# QT marks a GUI module: its Q_OBJECT classes are run through moc.
function(ostrolux_module name)
  cmake_parse_arguments(ARG "QT" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    ostrolux_warnings(${name})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    # A module without sources yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
