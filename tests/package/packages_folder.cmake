# build/packages holds only what a user gets: CPack, run as `make package` runs it, leaves its ZIP there beside the
# MSIs and the winget manifest, and nothing of its own (its staging folder _CPack_Packages). Run by CTest:
# cmake -DBUILD_DIR=... -DVERSION=... -DCPACK=... -P packages_folder.cmake
foreach(var BUILD_DIR VERSION CPACK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "packages_folder.cmake needs -D${var}=...")
  endif()
endforeach()

set(packages ${BUILD_DIR}/packages)
set(zip ${packages}/Kelvane-${VERSION}-win32.zip)
file(REMOVE ${zip})
execute_process(COMMAND ${CPACK} --config CPackConfig.cmake WORKING_DIRECTORY ${BUILD_DIR} RESULT_VARIABLE rc
                OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${rc}):\n${output}")
endif()
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack left no ${zip}:\n${output}")
endif()

# What a user gets, of any version: the ZIP, the two MSIs, the winget manifest's folder.
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${packages} ${packages}/*)
set(strays "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^(Kelvane-[0-9]+\\.[0-9]+\\.[0-9]+-(win32\\.zip|machine\\.msi|user\\.msi)|winget)$")
    list(APPEND strays ${entry})
  endif()
endforeach()
if(strays)
  message(FATAL_ERROR "${packages} holds what no user gets: ${strays}")
endif()
message(STATUS "${packages}: ${entries}")
