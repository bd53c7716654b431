# The document type Kelvane registers, and the Default apps entry that lists it: the one source of these facts.
# mainwindow/DocumentType.h (what every first instance writes) and packaging/Kelvane.wxs.in (what both MSIs
# write and remove) are configured from them, so a launch of an installed copy writes exactly the package's rows.
# Change a fact here and nowhere else; the tests keep their own literal copy (tests/e2e/Driver.cpp) to catch it.
set(KELVANE_DOCUMENT_CLASS "KelvaneDemo.KelvaneFile")
set(KELVANE_DOCUMENT_DESCRIPTION "Tavemor Kelvane Demo")
set(KELVANE_DOCUMENT_EXTENSION "QRX")  # without the dot
set(KELVANE_DOCUMENT_OPEN_MENU_TEXT "&Open")
set(KELVANE_DOCUMENT_ICON_INDEX 1)  # the second icon group: the document icon
set(KELVANE_DOCUMENT_EXTRA_VERB_NAME "Notepad")
set(KELVANE_DOCUMENT_EXTRA_VERB_TEXT "Open with &Notepad")
set(KELVANE_DOCUMENT_EXTRA_VERB_COMMAND [[NOTEPAD.EXE "%1"]])
set(KELVANE_DOCUMENT_APPLICATION_NAME "Kelvane")  # its value name under RegisteredApplications
set(KELVANE_DOCUMENT_APPLICATION_DESCRIPTION "Kelvane document viewer")
set(KELVANE_DOCUMENT_CAPABILITIES_KEY [[Software\Tavemor\Kelvane\Capabilities]])  # below the hive's root

set(KELVANE_DOCUMENT_FACTS CLASS DESCRIPTION EXTENSION OPEN_MENU_TEXT ICON_INDEX EXTRA_VERB_NAME EXTRA_VERB_TEXT
                           EXTRA_VERB_COMMAND APPLICATION_NAME APPLICATION_DESCRIPTION CAPABILITIES_KEY)

# kelvane_document_facts(CXX|WXS): sets KELVANE_DOCUMENT_<fact>_<form> for every fact, spelled for that file.
#   CXX: the inside of a C++ wide string literal.
#   WXS: an XML attribute that Windows Installer reads as formatted text: "[", "]", "{" and "}" would name
#        properties there, so each stands as its escape ("[\[]").
# A fact the files cannot carry as it is stops the configuration: a control character, "$(" (wixl's variables)
# or a leading "#" (a number to the installer).
function(kelvane_document_facts form)
  string(ASCII 1 open_bracket)
  string(ASCII 2 close_bracket)
  string(ASCII 3 open_brace)
  string(ASCII 4 close_brace)
  foreach(fact ${KELVANE_DOCUMENT_FACTS})
    set(text "${KELVANE_DOCUMENT_${fact}}")
    if(text MATCHES "[\n\r\t]|\\$\\(|^#")
      message(FATAL_ERROR "The document fact ${fact} cannot be carried as it is: \"${text}\"")
    endif()
    if(form STREQUAL "CXX")
      string(REPLACE "\\" "\\\\" text "${text}")
      string(REPLACE "\"" "\\\"" text "${text}")
    elseif(form STREQUAL "WXS")
      # Through placeholders, so that no escape is escaped again.
      string(REPLACE "[" "${open_bracket}" text "${text}")
      string(REPLACE "]" "${close_bracket}" text "${text}")
      string(REPLACE "{" "${open_brace}" text "${text}")
      string(REPLACE "}" "${close_brace}" text "${text}")
      string(REPLACE "${open_bracket}" "[\\[]" text "${text}")
      string(REPLACE "${close_bracket}" "[\\]]" text "${text}")
      string(REPLACE "${open_brace}" "[\\{]" text "${text}")
      string(REPLACE "${close_brace}" "[\\}]" text "${text}")
      string(REPLACE "&" "&amp;" text "${text}")
      string(REPLACE "\"" "&quot;" text "${text}")
      string(REPLACE "<" "&lt;" text "${text}")
      string(REPLACE ">" "&gt;" text "${text}")
    else()
      message(FATAL_ERROR "kelvane_document_facts: no form ${form}")
    endif()
    set(KELVANE_DOCUMENT_${fact}_${form} "${text}" PARENT_SCOPE)
  endforeach()
endfunction()
