# The package step (`make package`, the target kelvane_package): everything a Windows user gets, made of the
# program as built, in a folder of its own beside OUT, and moved into OUT only when all of it worked. So a failed
# step (a wrong signing setting, a signature refused, a tool's error) leaves OUT as it was: never a manifest, ZIP
# or MSI that names files it does not hold. It signs when a certificate is given; it checks the signing settings
# and the certificate first, and says "signed" only once every signature is made.
#
#   cmake -DSETTINGS=<build>/packaging/package-settings.cmake -DOUT=<folder> [-DUNSIGNED=ON] -P Package.cmake
#
# UNSIGNED=ON leaves the signing settings aside (the tests' own package step).
cmake_minimum_required(VERSION 3.25)
foreach(var SETTINGS OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Package.cmake needs -D${var}=...")
  endif()
endforeach()
include(${SETTINGS})
if(UNSIGNED)
  set(KELVANE_SIGN_PKCS12 "")
endif()
include(${KELVANE_SOURCE_DIR}/cmake/Signing.cmake)
include(${KELVANE_SOURCE_DIR}/packaging/Msi.cmake)

string(REGEX REPLACE "/+$" "" OUT "${OUT}")
set(stage "${OUT}.staging")
set(files "${stage}/packages")
set(zip_folder "${stage}/zip")
set(private "${stage}/private")

# Every failure: the folder of this step goes (with the password's copy), OUT stays as it was.
function(fail text)
  file(REMOVE_RECURSE "${stage}")
  # Indented, so that CMake shows it as one line instead of wrapping it at its spaces.
  message(FATAL_ERROR " make package: ${text}")
endfunction()

file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${files}" "${zip_folder}")
if(NOT KELVANE_WIXL)
  fail("wixl not found: no MSI packages (cmake/install-deps.sh installs it on Debian)")
endif()
if(NOT EXISTS "${KELVANE_EXE}")
  fail("no ${KELVANE_EXE}: build the program first")
endif()

kelvane_sign_begin("${private}" error)
if(error)
  fail("${error}")
endif()

# The program, signed first, so that the ZIP and both MSIs carry the signed file.
set(exe "${zip_folder}/Kelvane.exe")
file(COPY_FILE "${KELVANE_EXE}" "${exe}")
kelvane_sign_file("${exe}" error)
if(error)
  fail("${error}")
endif()
foreach(scope machine user)
  set(msi "${files}/Kelvane-${KELVANE_VERSION}-${scope}.msi")
  kelvane_wixl(error ${KELVANE_WIXL} ${KELVANE_WXS} ${KELVANE_ICON} ${KELVANE_LICENSE_TXT} ${scope}
               ${KELVANE_VERSION} "${exe}" "${msi}")
  if(error)
    fail("${error}")
  endif()
  kelvane_sign_file("${msi}" error)
  if(error)
    fail("${error}")
  endif()
endforeach()
kelvane_sign_end("${private}")

# The ZIP through CPack's own settings, holding the files of this step (the signed program) instead of the build's.
file(COPY_FILE "${KELVANE_README_TXT}" "${zip_folder}/README.txt")
file(COPY_FILE "${KELVANE_LICENSE_TXT}" "${zip_folder}/LICENSE.txt")
file(WRITE "${stage}/cpack.cmake" "include([==[${KELVANE_CPACK_CONFIG}]==])
set(CPACK_INSTALL_CMAKE_PROJECTS \"\")
set(CPACK_INSTALLED_DIRECTORIES [==[${zip_folder};.]==])
")
execute_process(COMMAND ${KELVANE_CPACK} --config ${stage}/cpack.cmake -B ${stage}/cpack
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(zip "Kelvane-${KELVANE_VERSION}-win32.zip")
if(NOT rc EQUAL 0 OR NOT EXISTS "${stage}/cpack/${zip}")
  fail("CPack made no ${zip}: ${out}")
endif()
file(RENAME "${stage}/cpack/${zip}" "${files}/${zip}")

# The winget manifest of the MSIs as they now are (signed when signed).
foreach(scope machine user)
  kelvane_product_code(PRODUCT_CODE_${scope} ${scope} ${KELVANE_VERSION})
  kelvane_upgrade_code(UPGRADE_CODE_${scope} ${scope})
endforeach()
set(OUT_DIR "${files}/winget/manifests/t/Tavemor/Kelvane/${KELVANE_VERSION}")
set(PACKAGE_DIR "${files}")
set(TEMPLATES "${KELVANE_SOURCE_DIR}/packaging/winget")
set(ID "${KELVANE_WINGET_ID}")
set(VERSION "${KELVANE_VERSION}")
set(URL_BASE "${KELVANE_INSTALLER_URL_BASE}")
set(ABOUT_URL "${KELVANE_ABOUT_URL}")
set(HELP_URL "${KELVANE_HELP_URL}")
set(DESCRIPTION "${KELVANE_DESCRIPTION}")
include(${KELVANE_SOURCE_DIR}/packaging/winget.cmake)

# All of it worked: into place.
if(EXISTS "${OUT}")
  file(RENAME "${OUT}" "${stage}/earlier")
endif()
file(RENAME "${files}" "${OUT}")
file(REMOVE_RECURSE "${stage}")

if(KELVANE_SIGN_PKCS12)
  message(STATUS "signed: Kelvane.exe and both MSIs, with ${KELVANE_SIGN_PKCS12}")
else()
  message(STATUS "unsigned: no certificate given (KELVANE_SIGN_PKCS12)")
endif()
if(KELVANE_RELEASE_URL STREQUAL KELVANE_RELEASE_URL_DEFAULT)
  message(STATUS "addresses: still the defaults (KELVANE_RELEASE_URL=${KELVANE_RELEASE_URL}): set KELVANE_RELEASE_URL to the release's home before it is published")
endif()
