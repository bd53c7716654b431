# Authenticode signing of what a Windows user gets, through Debian's osslsigncode and openssl, at the package step
# only (packaging/Package.cmake): a plain build never reads these settings, so a wrong one fails that step with one
# line and nothing else. The settings are cache variables, set with `cmake -D…` or `make package SIGN_…=`.
# SHA-256 digests; an RFC 3161 timestamp when a server is given.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(KELVANE_SIGN_PKCS12 "" CACHE FILEPATH "PKCS#12 file (.p12/.pfx) with the code-signing certificate and key; empty: unsigned")
  set(KELVANE_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File whose first line is the PKCS#12 file's password")
  set(KELVANE_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server for the signatures; empty: none")
  return()
endif()

# What follows runs in the package step's script, with KELVANE_SIGN_PKCS12, KELVANE_SIGN_PASSWORD_FILE and
# KELVANE_SIGN_TIMESTAMP_URL set. The password is never on a command line, in a file of the build or in the output:
# osslsigncode's -readpass and openssl's file: read it from a file of one line in a folder only the user can open,
# which kelvane_sign_end (and the step's failure, which removes that folder) deletes.

# kelvane_sign_begin(<private folder> <error var>): checks the settings and the certificate before anything is
# signed; sets <error var> to one line saying what is wrong, or to empty. Nothing to check when no certificate is
# given.
function(kelvane_sign_begin folder error_var)
  set(${error_var} "" PARENT_SCOPE)
  if(NOT KELVANE_SIGN_PKCS12)
    return()
  endif()
  find_program(osslsigncode osslsigncode)
  find_program(openssl openssl)
  if(NOT osslsigncode OR NOT openssl)
    set(${error_var} "signing needs osslsigncode and openssl (cmake/install-deps.sh installs them)" PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS "${KELVANE_SIGN_PKCS12}" OR IS_DIRECTORY "${KELVANE_SIGN_PKCS12}")
    set(${error_var} "KELVANE_SIGN_PKCS12: no file \"${KELVANE_SIGN_PKCS12}\"" PARENT_SCOPE)
    return()
  endif()
  if(KELVANE_SIGN_PASSWORD_FILE AND (NOT EXISTS "${KELVANE_SIGN_PASSWORD_FILE}" OR
                                     IS_DIRECTORY "${KELVANE_SIGN_PASSWORD_FILE}"))
    set(${error_var} "KELVANE_SIGN_PASSWORD_FILE: no file \"${KELVANE_SIGN_PASSWORD_FILE}\"" PARENT_SCOPE)
    return()
  endif()

  # The folder first, closed to everyone else, then the password inside it: its first line without the line end.
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  file(CHMOD "${folder}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(password "")
  if(KELVANE_SIGN_PASSWORD_FILE)
    file(READ "${KELVANE_SIGN_PASSWORD_FILE}" password)
    string(FIND "${password}" "\n" end)
    if(end GREATER_EQUAL 0)
      string(SUBSTRING "${password}" 0 ${end} password)
    endif()
    string(REGEX REPLACE "\r$" "" password "${password}")
  endif()
  file(TOUCH "${folder}/password")
  file(CHMOD "${folder}/password" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE "${folder}/password" "${password}\n")
  set(KELVANE_SIGN_PASSWORD "${folder}/password" PARENT_SCOPE)

  execute_process(COMMAND ${openssl} pkcs12 -in ${KELVANE_SIGN_PKCS12} -passin file:${folder}/password -nokeys
                          -clcerts -out ${folder}/certificate.pem
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE openssl_error)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${folder}/certificate.pem")
    string(REGEX MATCH "^[^\n]*" openssl_error "${openssl_error}")
    set(${error_var} "KELVANE_SIGN_PKCS12: openssl cannot open \"${KELVANE_SIGN_PKCS12}\" with the first line of \"${KELVANE_SIGN_PASSWORD_FILE}\" as its password (a wrong password, or no PKCS#12 file): ${openssl_error}" PARENT_SCOPE)
    return()
  endif()
  set(x509 ${openssl} x509 -in ${folder}/certificate.pem -noout)
  execute_process(COMMAND ${x509} -startdate -enddate -dateopt iso_8601 RESULT_VARIABLE rc OUTPUT_VARIABLE dates
                  ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT dates MATCHES "notBefore=([^\n]+)\nnotAfter=([^\n]+)")
    set(${error_var} "KELVANE_SIGN_PKCS12: \"${KELVANE_SIGN_PKCS12}\" holds no certificate of its key" PARENT_SCOPE)
    return()
  endif()
  set(not_before "${CMAKE_MATCH_1}")
  set(not_after "${CMAKE_MATCH_2}")
  # openssl's ISO 8601 form, "2027-01-04 19:46:49Z", compares as text.
  string(TIMESTAMP now "%Y-%m-%d %H:%M:%SZ" UTC)
  execute_process(COMMAND ${x509} -checkend 0 RESULT_VARIABLE expired OUTPUT_QUIET ERROR_QUIET)
  if(NOT expired EQUAL 0)
    set(${error_var} "KELVANE_SIGN_PKCS12: the certificate in \"${KELVANE_SIGN_PKCS12}\" expired on ${not_after}: its signatures would not verify" PARENT_SCOPE)
    return()
  endif()
  if(not_before STRGREATER now)
    set(${error_var} "KELVANE_SIGN_PKCS12: the certificate in \"${KELVANE_SIGN_PKCS12}\" is not valid before ${not_before}: its signatures would not verify" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${x509} -ext extendedKeyUsage OUTPUT_VARIABLE usage ERROR_QUIET)
  if(NOT usage MATCHES "Code Signing")
    set(${error_var} "KELVANE_SIGN_PKCS12: the certificate in \"${KELVANE_SIGN_PKCS12}\" is not for code signing (no codeSigning extended key usage)" PARENT_SCOPE)
    return()
  endif()
endfunction()

# kelvane_sign_file(<file> <error var>): signs <file> in place, when a certificate is given. osslsigncode writes a
# new file, which replaces the old one only when signing worked; <error var> says why it did not.
function(kelvane_sign_file file error_var)
  set(${error_var} "" PARENT_SCOPE)
  if(NOT KELVANE_SIGN_PKCS12)
    return()
  endif()
  set(sign osslsigncode sign -pkcs12 ${KELVANE_SIGN_PKCS12} -readpass ${KELVANE_SIGN_PASSWORD} -h sha256 -n Kelvane)
  if(KELVANE_SIGN_TIMESTAMP_URL)
    list(APPEND sign -ts ${KELVANE_SIGN_TIMESTAMP_URL})
  endif()
  file(REMOVE "${file}.signed")
  execute_process(COMMAND ${sign} -in ${file} -out ${file}.signed RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${file}.signed")
    file(REMOVE "${file}.signed")
    string(STRIP "${out}" out)
    string(REGEX REPLACE "\n" " / " out "${out}")
    get_filename_component(name "${file}" NAME)
    set(${error_var} "osslsigncode could not sign ${name}: ${out}" PARENT_SCOPE)
    return()
  endif()
  file(RENAME "${file}.signed" "${file}")
endfunction()

# kelvane_sign_end(<private folder>): the password's copy goes.
function(kelvane_sign_end folder)
  file(REMOVE_RECURSE "${folder}")
endfunction()
