# Resources of the programs, generated at build time by tools/ResourceGenerator.cpp.
#
# ostrolux_version_block(target): every program of the project carries a Windows version block
# (VS_VERSIONINFO) in its ELF section ".vs_version_info", made from the target's properties below,
# which start at the project's defaults; set them after the call to change them for one program:
#   OSTROLUX_FILE_VERSION, OSTROLUX_PRODUCT_VERSION   four numbers a.b.c.d (0 to 65535 each)
#   OSTROLUX_PRODUCT_NAME, OSTROLUX_COMPANY_NAME, OSTROLUX_FILE_DESCRIPTION, OSTROLUX_INTERNAL_NAME,
#   OSTROLUX_ORIGINAL_FILENAME, OSTROLUX_LEGAL_COPYRIGHT, OSTROLUX_LEGAL_TRADEMARKS, OSTROLUX_COMMENTS
#   strings of the block
#
# ostrolux_rc_data(target id file): the file's bytes become the program's RC data resource id (1 to
# 65535), which LoadRcDataResource finds.

set(OSTROLUX_VERSION_PRODUCT_NAME "Ostrolux")
set(OSTROLUX_VERSION_COMPANY_NAME "Quorvane Software")
set(OSTROLUX_VERSION_LEGAL_COPYRIGHT "Copyright (C) Quorvane Software")
set(OSTROLUX_VERSION_LEGAL_TRADEMARKS "Ostrolux(R), Kestrune(R) and Quorvane(R) are trademarks of Quorvane Software.")
set(OSTROLUX_VERSION_NUMBER "")
foreach(_part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${_part}}" STREQUAL "")
    string(APPEND OSTROLUX_VERSION_NUMBER ".0")
  else()
    string(APPEND OSTROLUX_VERSION_NUMBER ".${PROJECT_VERSION_${_part}}")
  endif()
endforeach()
string(SUBSTRING "${OSTROLUX_VERSION_NUMBER}" 1 -1 OSTROLUX_VERSION_NUMBER)

# The generator is a build tool: the one executable without a version block of its own.
add_executable(ostrolux_resource_generator ${PROJECT_SOURCE_DIR}/tools/ResourceGenerator.cpp)
target_link_libraries(ostrolux_resource_generator PRIVATE ostrolux_foundation)
ostrolux_warnings(ostrolux_resource_generator)

function(ostrolux_version_block target)
  set_target_properties(${target} PROPERTIES
    OSTROLUX_FILE_VERSION "${OSTROLUX_VERSION_NUMBER}"
    OSTROLUX_PRODUCT_VERSION "${OSTROLUX_VERSION_NUMBER}"
    OSTROLUX_PRODUCT_NAME "${OSTROLUX_VERSION_PRODUCT_NAME}"
    OSTROLUX_COMPANY_NAME "${OSTROLUX_VERSION_COMPANY_NAME}"
    OSTROLUX_FILE_DESCRIPTION "${target}"
    OSTROLUX_INTERNAL_NAME "${target}"
    OSTROLUX_ORIGINAL_FILENAME "${target}"
    OSTROLUX_LEGAL_COPYRIGHT "${OSTROLUX_VERSION_LEGAL_COPYRIGHT}"
    OSTROLUX_LEGAL_TRADEMARKS "${OSTROLUX_VERSION_LEGAL_TRADEMARKS}"
    OSTROLUX_COMMENTS "")
  set(_p "$<TARGET_PROPERTY:${target},")
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(_out ${_dir}/${target}_version.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ostrolux_resource_generator version ${_out}
      "${_p}OSTROLUX_FILE_VERSION>" "${_p}OSTROLUX_PRODUCT_VERSION>"
      "CompanyName=${_p}OSTROLUX_COMPANY_NAME>"
      "FileDescription=${_p}OSTROLUX_FILE_DESCRIPTION>"
      "FileVersion=${_p}OSTROLUX_FILE_VERSION>"
      "InternalName=${_p}OSTROLUX_INTERNAL_NAME>"
      "LegalCopyright=${_p}OSTROLUX_LEGAL_COPYRIGHT>"
      "LegalTrademarks=${_p}OSTROLUX_LEGAL_TRADEMARKS>"
      "OriginalFilename=${_p}OSTROLUX_ORIGINAL_FILENAME>"
      "ProductName=${_p}OSTROLUX_PRODUCT_NAME>"
      "ProductVersion=${_p}OSTROLUX_PRODUCT_VERSION>"
      "Comments=${_p}OSTROLUX_COMMENTS>"
    DEPENDS ostrolux_resource_generator
    COMMENT "Generating the version block of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()

function(ostrolux_rc_data target id file)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(_out ${_dir}/${target}_rcdata_${id}.cpp)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ostrolux_resource_generator rcdata ${_out} ${id} ${file}
    DEPENDS ostrolux_resource_generator ${file}
    COMMENT "Generating RC data resource ${id} of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${_out})
endfunction()
