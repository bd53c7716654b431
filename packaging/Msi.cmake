# The MSIs' codes and their one wixl command, for the build's MSIs (which the package tests install) and the
# package step's (packaging/Package.cmake, which builds them of the signed program) alike. As a script it builds
# one MSI: cmake -DWIXL=... -DWXS=... -DICON=... -DLICENSE_TXT=... -DSCOPE=machine|user -DVERSION=... -DEXE=...
# -DOUTPUT=... -P Msi.cmake

# kelvane_upgrade_code(<out> <machine|user>): each package's upgrade code, the same for every version of one kind,
# so that a major upgrade finds the older one.
function(kelvane_upgrade_code out scope)
  if(scope STREQUAL "machine")
    set(${out} 98AC83EB-2219-4AE4-93D7-7551575C9B69 PARENT_SCOPE)
  else()
    set(${out} EDEFD08D-CEA5-4C41-BF0B-DA4594A07B7A PARENT_SCOPE)
  endif()
endfunction()

# kelvane_product_code(<out> <machine|user> <version>): the product code is derived from the scope and the version:
# a rebuild of the same version is the same product (the installer refuses to install it twice), and every other
# version is a new one that replaces the old.
function(kelvane_product_code out scope version)
  string(UUID code NAMESPACE 4C3F5E8A-2B71-4D36-9E0B-6A1D7C58F2B4 NAME "Kelvane ${scope} ${version}" TYPE SHA1 UPPER)
  set(${out} ${code} PARENT_SCOPE)
endfunction()

# kelvane_wixl(<error var> <wixl> <wxs> <icon> <license> <scope> <version> <Kelvane.exe> <output>): one MSI of the
# WiX source; <error var> is empty, or says why wixl made none.
function(kelvane_wixl error_var wixl wxs icon license scope version exe output)
  kelvane_product_code(product_code ${scope} ${version})
  kelvane_upgrade_code(upgrade_code ${scope})
  get_filename_component(output_dir ${output} DIRECTORY)
  file(MAKE_DIRECTORY ${output_dir})
  # wixl takes its source files by paths relative to where it runs.
  file(RELATIVE_PATH exe_rel ${output_dir} ${exe})
  file(RELATIVE_PATH icon_rel ${output_dir} ${icon})
  file(RELATIVE_PATH license_rel ${output_dir} ${license})
  file(REMOVE ${output})
  execute_process(COMMAND ${wixl} --arch x86 -D Scope=${scope} -D Version=${version} -D ProductCode=${product_code}
                          -D UpgradeCode=${upgrade_code} -D ExePath=${exe_rel} -D IconPath=${icon_rel}
                          -D LicensePath=${license_rel} -o ${output} ${wxs}
                  WORKING_DIRECTORY ${output_dir} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT EXISTS ${output})
    file(REMOVE ${output})
    set(${error_var} "wixl made no ${output}: ${out}" PARENT_SCOPE)
  else()
    set(${error_var} "" PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(var WIXL WXS ICON LICENSE_TXT SCOPE VERSION EXE OUTPUT)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "Msi.cmake needs -D${var}=...")
    endif()
  endforeach()
  kelvane_wixl(error ${WIXL} ${WXS} ${ICON} ${LICENSE_TXT} ${SCOPE} ${VERSION} ${EXE} ${OUTPUT})
  if(error)
    message(FATAL_ERROR "${error}")
  endif()
endif()
