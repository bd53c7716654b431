# Authenticode signing of what a Windows user gets, through Debian's osslsigncode: Kelvane.exe right after it is
# linked (so the ZIP and both MSIs carry the signed program) and each MSI right after wixl builds it. SHA-256
# digests; an RFC 3161 timestamp when a server is given. The password is read by osslsigncode from its file
# (-readpass): it is never on a command line, in the build's files or in its log.
set(KELVANE_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file (.p12/.pfx) with the code-signing certificate and key; empty: unsigned")
set(KELVANE_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the PKCS#12 file's password")
set(KELVANE_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures; empty: none")

if(KELVANE_SIGN_PKCS12)
  find_program(KELVANE_OSSLSIGNCODE osslsigncode REQUIRED)
  foreach(file KELVANE_SIGN_PKCS12 KELVANE_SIGN_PASSWORD_FILE)
    if(${file} AND NOT EXISTS ${${file}})
      message(FATAL_ERROR "${file}: no file ${${file}}")
    endif()
  endforeach()
  message(STATUS "signed: Kelvane.exe and both MSIs, with ${KELVANE_SIGN_PKCS12}")
else()
  message(STATUS "unsigned: no certificate given (KELVANE_SIGN_PKCS12)")
endif()
# The settings as a file: what is signed depends on it, so a changed certificate or server signs again.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/signing-settings.txt
     CONTENT "${KELVANE_SIGN_PKCS12}\n${KELVANE_SIGN_PASSWORD_FILE}\n${KELVANE_SIGN_TIMESTAMP_URL}\n")
set(KELVANE_SIGN_SETTINGS ${CMAKE_BINARY_DIR}/signing-settings.txt)

# kelvane_sign_commands(<out> <file>): the COMMAND lines that sign <file> in place, for add_custom_command; empty
# when no certificate is given. osslsigncode writes a new file; it replaces the old one only when signing worked.
function(kelvane_sign_commands out file)
  set(commands "")
  if(KELVANE_SIGN_PKCS12)
    set(sign ${KELVANE_OSSLSIGNCODE} sign -pkcs12 ${KELVANE_SIGN_PKCS12})
    if(KELVANE_SIGN_PASSWORD_FILE)
      list(APPEND sign -readpass ${KELVANE_SIGN_PASSWORD_FILE})
    endif()
    list(APPEND sign -h sha256 -n Kelvane)
    if(KELVANE_SIGN_TIMESTAMP_URL)
      list(APPEND sign -ts ${KELVANE_SIGN_TIMESTAMP_URL})
    endif()
    set(commands COMMAND ${CMAKE_COMMAND} -E rm -f ${file}.signed COMMAND ${sign} -in ${file} -out ${file}.signed
                 COMMAND ${CMAKE_COMMAND} -E rename ${file}.signed ${file})
  endif()
  set(${out} ${commands} PARENT_SCOPE)
endfunction()

# kelvane_sign_program(<target>): signs the program each time it is linked; a change of the settings links it again.
function(kelvane_sign_program target)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${KELVANE_SIGN_SETTINGS})
  kelvane_sign_commands(commands $<TARGET_FILE:${target}>)
  if(commands)
    add_custom_command(TARGET ${target} POST_BUILD ${commands} COMMENT "osslsigncode: ${target}"
                       VERBATIM)
  endif()
endfunction()
