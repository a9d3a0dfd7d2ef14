# pqrs_add_version_info(<target>)
#
# Gives an executable the product's version information, read back by VersionInfoReader:
# on Windows a VERSIONINFO resource, elsewhere an ELF section ".kestrowan_version" holding the
# version block described in VersionBlock.h. Both carry one string table "040904E4" with
# FileVersion ${PQRS_FILE_VERSION} and ProductVersion ${PQRS_PRODUCT_VERSION} (the other
# standard entries empty) and the fixed file and product versions ${PQRS_FILE_VERSION}.
function(pqrs_add_version_info target)
  get_target_property(already ${target} PQRS_HAS_VERSION_INFO)
  if(already)
    message(FATAL_ERROR "pqrs_add_version_info: ${target} already has version information")
  endif()
  set_target_properties(${target} PROPERTIES PQRS_HAS_VERSION_INFO ON)

  set(file_version "${PQRS_FILE_VERSION}")
  set(product_version "${PQRS_PRODUCT_VERSION}")
  if(NOT file_version)
    set(file_version "${PROJECT_VERSION}")
  endif()
  if(NOT product_version)
    set(product_version "${file_version}")
  endif()

  set(keys CompanyName FileDescription FileVersion InternalName LegalCopyright LegalTradeMarks
           OriginalFileName ProductName ProductVersion Comments AssemblyVersion
           AssemblyFileVersion)
  set(templates "${CMAKE_CURRENT_FUNCTION_LIST_DIR}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_versioninfo")

  # Every standard key is present; only the two versions carry a value.
  foreach(key IN LISTS keys)
    set(value_${key} "")
  endforeach()
  set(value_FileVersion "${file_version}")
  set(value_ProductVersion "${product_version}")

  if(WIN32)
    string(REPLACE "." "," PQRS_VI_FIXED "${file_version}")
    set(PQRS_VI_STRINGS "")
    foreach(key IN LISTS keys)
      set(value "${value_${key}}")
      string(APPEND PQRS_VI_STRINGS "            VALUE \"${key}\", \"${value}\"\n")
    endforeach()
    configure_file("${templates}/VersionInfo.rc.in" "${output}.rc" @ONLY)
    target_sources(${target} PRIVATE "${output}.rc")
  else()
    set(body "FixedFileVersion=${file_version}\nFixedProductVersion=${file_version}\n")
    foreach(key IN LISTS keys)
      set(value "${value_${key}}")
      string(APPEND body "StringFileInfo\\040904E4\\${key}=${value}\n")
    endforeach()
    # The header "KVI1 xxxxxxxx\n" is 14 bytes; the length counts header and body.
    string(LENGTH "${body}" body_length)
    math(EXPR length "${body_length} + 14" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${length}" 2 -1 length)
    string(TOLOWER "${length}" length)
    string(LENGTH "${length}" digits)
    while(digits LESS 8)
      string(PREPEND length "0")
      math(EXPR digits "${digits} + 1")
    endwhile()
    string(HEX "KVI1 ${length}\n${body}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " PQRS_VI_BYTES "${hex}")
    set(PQRS_VI_SECTION ".kestrowan_version")
    configure_file("${templates}/VersionInfoSection.cpp.in" "${output}.cpp" @ONLY)
    target_sources(${target} PRIVATE "${output}.cpp")
  endif()
endfunction()
