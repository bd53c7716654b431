# Writes the winget multi-file manifest (manifest version 1.12.0) of the two MSIs as they were built: the version,
# installer and default locale files, with each MSI's SHA-256, product code and upgrade code. Run at build time:
# cmake -DOUT_DIR=... -DPACKAGE_DIR=... -DTEMPLATES=... -DID=... -DVERSION=... -DURL_BASE=... -DABOUT_URL=...
# -DHELP_URL=... -DDESCRIPTION=... -DPRODUCT_CODE_<scope>=... -DUPGRADE_CODE_<scope>=... -P winget.cmake
foreach(var OUT_DIR PACKAGE_DIR TEMPLATES ID VERSION URL_BASE ABOUT_URL HELP_URL DESCRIPTION PRODUCT_CODE_machine
            PRODUCT_CODE_user UPGRADE_CODE_machine UPGRADE_CODE_user)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "winget.cmake needs -D${var}=...")
  endif()
endforeach()

string(REGEX REPLACE "/+$" "" URL_BASE "${URL_BASE}")
# The texts go into single-quoted YAML scalars, where a quote is written twice.
foreach(var URL_BASE ABOUT_URL HELP_URL DESCRIPTION)
  string(REPLACE "'" "''" ${var} "${${var}}")
endforeach()
foreach(scope machine user)
  set(file Kelvane-${VERSION}-${scope}.msi)
  file(SHA256 ${PACKAGE_DIR}/${file} SHA256_${scope})
  string(TOUPPER ${SHA256_${scope}} SHA256_${scope})
  set(URL_${scope} ${URL_BASE}/${file})
endforeach()

file(MAKE_DIRECTORY ${OUT_DIR})
foreach(pair version:${ID}.yaml installer:${ID}.installer.yaml locale:${ID}.locale.en-US.yaml)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 template)
  list(GET pair 1 name)
  configure_file(${TEMPLATES}/${template}.yaml.in ${OUT_DIR}/${name} @ONLY NEWLINE_STYLE LF)
endforeach()
