# The document type Kelvane registers, and the Default apps entry that lists it: the one source of these facts and
# of the rows they are written in. mainwindow/DocumentType.h (what every first instance writes) and
# packaging/Kelvane.wxs.in (what both MSIs write and remove) are generated from them, so a launch of an installed
# copy writes exactly the package's rows, and so are the ZIP's README's rows and removal commands
# (packaging/Readme.cmake). Change a fact or a row here and nowhere else; the tests keep their own literal copies
# (tests/unit/document_type_test.cpp, tests/e2e/Driver.cpp, tests/package/zip_check.py) to catch it.
set(KELVANE_DOCUMENT_CLASS "KelvaneDemo.KelvaneFile")
set(KELVANE_DOCUMENT_DESCRIPTION "Tavemor Kelvane Demo")
set(KELVANE_DOCUMENT_EXTENSION "QRX")  # without the dot
set(KELVANE_DOCUMENT_OPEN_MENU_TEXT "&Open")
set(KELVANE_DOCUMENT_ICON_INDEX 1)  # the second icon group: the document icon; below 0: no DefaultIcon row
set(KELVANE_DOCUMENT_EXTRA_VERB_NAME "Notepad")
set(KELVANE_DOCUMENT_EXTRA_VERB_TEXT "Open with &Notepad")
set(KELVANE_DOCUMENT_EXTRA_VERB_COMMAND [[NOTEPAD.EXE "%1"]])
set(KELVANE_DOCUMENT_APPLICATION_NAME "Kelvane")  # its value name under RegisteredApplications
set(KELVANE_DOCUMENT_APPLICATION_DESCRIPTION "Kelvane document viewer")
set(KELVANE_DOCUMENT_CAPABILITIES_KEY [[Software\Tavemor\Kelvane\Capabilities]])  # below the hive's root

# How the program's rows name the executable's quoted path, which the running copy fills in.
set(KELVANE_DOCUMENT_EXE_PLACEHOLDER "{EXE}")

set(KELVANE_DOCUMENT_FACTS CLASS DESCRIPTION EXTENSION OPEN_MENU_TEXT ICON_INDEX EXTRA_VERB_NAME EXTRA_VERB_TEXT
                           EXTRA_VERB_COMMAND APPLICATION_NAME APPLICATION_DESCRIPTION CAPABILITIES_KEY)

# The rows, in the order a launch writes them. Fields, split at "|" and trimmed of spaces (so no field starts or
# ends with one, and no row holds ";" or "|" of its own):
#   where     classes: below a classes root (HKEY_CLASSES_ROOT and HKLM\SOFTWARE\Classes machine-wide,
#             HKCU\Software\Classes for a user); hive: below the hive's root (HKLM or HKCU);
#   key       the key below that root;
#   name      the value's name; empty for the key's default value;
#   kind      REG_SZ, the only kind the registration writes;
#   data      the value's text;
#   refused   turn: a refusal turns a machine-wide registration to the user's classes and, there, ends the launch
#             (the class, its verbs and its icon: the rows the shell needs to open a document);
#             skip: a refusal is skipped without a word (the Default apps rows, which only list the program).
# Placeholders in the key, the name and the data: {<fact>} is that fact above; {EXE}, in the data only, is the
# executable's full path in double quotes (the running copy's, or the installed file's "[#KelvaneExe]").
# A row that holds {ICON_INDEX} stands only while the icon index is 0 or more.
set(KELVANE_DOCUMENT_ROWS
    # where | key                                        | name               | kind   | data             | refused
    [[classes | .{EXTENSION}                             |                    | REG_SZ | {CLASS}          | turn]]
    [[classes | {CLASS}                                  |                    | REG_SZ | {DESCRIPTION}    | turn]]
    [[classes | {CLASS}\shell\open                       |                    | REG_SZ | {OPEN_MENU_TEXT} | turn]]
    [[classes | {CLASS}\shell\open\command               |                    | REG_SZ | {EXE} "%1"       | turn]]
    [[classes | {CLASS}\DefaultIcon                      |                    | REG_SZ | {EXE},{ICON_INDEX} | turn]]
    [[classes | {CLASS}\shell\{EXTRA_VERB_NAME}          |                    | REG_SZ | {EXTRA_VERB_TEXT} | turn]]
    [[classes | {CLASS}\shell\{EXTRA_VERB_NAME}\command  |                    | REG_SZ | {EXTRA_VERB_COMMAND} | turn]]
    [[hive    | Software\RegisteredApplications          | {APPLICATION_NAME} | REG_SZ | {CAPABILITIES_KEY} | skip]]
    [[hive    | {CAPABILITIES_KEY}                       | ApplicationName    | REG_SZ | {APPLICATION_NAME} | skip]]
    [[hive    | {CAPABILITIES_KEY}                       | ApplicationDescription | REG_SZ | {APPLICATION_DESCRIPTION} | skip]]
    [[hive    | {CAPABILITIES_KEY}\FileAssociations      | .{EXTENSION}       | REG_SZ | {CLASS}          | skip]]
    # "Open with" reads only the value's name: its text is empty.
    [[classes | .{EXTENSION}\OpenWithProgids             | {CLASS}            | REG_SZ |                  | skip]])

# kelvane_document_spell(<CXX|WXS|TXT> <text> <out>): the text spelled for that file.
#   CXX: the inside of a C++ wide string literal.
#   WXS: an XML attribute that Windows Installer reads as formatted text: "[", "]", "{" and "}" would name
#        properties there, so each stands as its escape ("[\[]");
#   TXT: plain text, as the user's README shows it.
function(kelvane_document_spell form text out)
  string(ASCII 1 open_bracket)
  string(ASCII 2 close_bracket)
  string(ASCII 3 open_brace)
  string(ASCII 4 close_brace)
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
  elseif(NOT form STREQUAL "TXT")
    message(FATAL_ERROR "kelvane_document_spell: no form ${form}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A fact the files cannot carry as it is stops the configuration: a control character, "$(" (wixl's variables),
# a leading "#" (a number to the installer), or a text that would read as a placeholder.
function(kelvane_document_check_fact fact)
  set(text "${KELVANE_DOCUMENT_${fact}}")
  string(ASCII 5 marker)
  if(text MATCHES "[\n\r\t${marker}]|\\$\\(|^#|{[A-Z_]+}")
    message(FATAL_ERROR "The document fact ${fact} cannot be carried as it is: \"${text}\"")
  endif()
endfunction()

# kelvane_document_facts(CXX|WXS): sets KELVANE_DOCUMENT_<fact>_<form> for every fact, spelled for that file.
function(kelvane_document_facts form)
  foreach(fact ${KELVANE_DOCUMENT_FACTS})
    kelvane_document_check_fact(${fact})
    kelvane_document_spell(${form} "${KELVANE_DOCUMENT_${fact}}" text)
    set(KELVANE_DOCUMENT_${fact}_${form} "${text}" PARENT_SCOPE)
  endforeach()
endfunction()

# kelvane_document_field(<CXX|WXS|TXT> <template> <out>): one field of a row, its placeholders filled and spelled for
# the file.
function(kelvane_document_field form text out)
  string(ASCII 5 exe)  # where {EXE} stands, through the spelling (no fact holds it)
  string(REPLACE "{EXE}" "${exe}" text "${text}")
  foreach(fact ${KELVANE_DOCUMENT_FACTS})
    string(REPLACE "{${fact}}" "${KELVANE_DOCUMENT_${fact}}" text "${text}")
  endforeach()
  if(text MATCHES "{[A-Z_]+}")
    message(FATAL_ERROR "A document row names no such fact: \"${text}\"")
  endif()
  # A text whose first and last "%" stand two or more apart is stored expandable, which the packages would write as
  # plain text; a leading "#" is a number to the installer. Neither may stand in a row.
  string(REPLACE "${exe}" "" literal "${text}")
  if(literal MATCHES "%.+%" OR text MATCHES "^#")
    message(FATAL_ERROR "A document row's text must stay plain text for the installer too: \"${text}\"")
  endif()
  kelvane_document_spell(${form} "${text}" text)
  if(form STREQUAL "CXX")
    string(REPLACE "${exe}" "${KELVANE_DOCUMENT_EXE_PLACEHOLDER}" text "${text}")
  elseif(form STREQUAL "TXT")
    string(REPLACE "${exe}" "\"<this folder>\\Kelvane.exe\"" text "${text}")
  else()
    string(REPLACE "${exe}" "&quot;[#KelvaneExe]&quot;" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# kelvane_document_rows(CXX|WXS): sets KELVANE_DOCUMENT_ROWS_<form>, the rows of the table as that file lists them:
#   CXX: one initializer of document_type::Row a line, {EXE} kept for the program to fill;
#   WXS: one RegistryValue element a line, at the package's root ($(var.Root)) and classes key ($(var.ClassesKey));
#        {EXE} is the installed file's quoted path, and the first row is the component's key path
#        ($(var.RegistryKeyPath)).
function(kelvane_document_rows form)
  foreach(fact ${KELVANE_DOCUMENT_FACTS})
    kelvane_document_check_fact(${fact})
  endforeach()
  set(lines "")
  set(first TRUE)
  foreach(row IN LISTS KELVANE_DOCUMENT_ROWS)
    string(REPLACE "|" ";" fields "${row}")
    list(LENGTH fields count)
    if(NOT count EQUAL 6)
      message(FATAL_ERROR "A document row has six fields (where|key|name|kind|data|refused): \"${row}\"")
    endif()
    list(TRANSFORM fields STRIP)
    list(GET fields 0 where)
    list(GET fields 3 kind)
    list(GET fields 5 refused)
    if(NOT where MATCHES "^(classes|hive)$" OR NOT kind STREQUAL "REG_SZ" OR NOT refused MATCHES "^(turn|skip)$")
      message(FATAL_ERROR "A document row is classes|hive, REG_SZ, turn|skip: \"${row}\"")
    endif()
    # The design's rule for the icon: an index below 0 writes no icon row, in the program and in the packages.
    if(row MATCHES "{ICON_INDEX}" AND KELVANE_DOCUMENT_ICON_INDEX LESS 0)
      continue()
    endif()
    list(GET fields 1 key)
    list(GET fields 2 name)
    list(GET fields 4 data)
    if("${key}${name}" MATCHES "{EXE}")
      message(FATAL_ERROR "{EXE} stands in a row's data only: \"${row}\"")
    endif()
    kelvane_document_field(${form} "${key}" key)
    kelvane_document_field(${form} "${name}" name)
    kelvane_document_field(${form} "${data}" data)
    if(form STREQUAL "CXX")
      set(tree RegistrationTree::Classes)
      if(where STREQUAL "hive")
        set(tree RegistrationTree::Hive)
      endif()
      set(refusal OnRefusal::Turn)
      if(refused STREQUAL "skip")
        set(refusal OnRefusal::Skip)
      endif()
      string(APPEND lines "    {${tree}, L\"${key}\", L\"${name}\", ${kind}, L\"${data}\", ${refusal}},\n")
    elseif(form STREQUAL "WXS")
      if(where STREQUAL "classes")
        set(key "$(var.ClassesKey)\\${key}")
      endif()
      set(element "<RegistryValue Root=\"$(var.Root)\" Type=\"string\" Key=\"${key}\"")
      if(NOT name STREQUAL "")
        string(APPEND element " Name=\"${name}\"")
      endif()
      string(APPEND element " Value=\"${data}\"")
      if(first)
        string(APPEND element " KeyPath=\"$(var.RegistryKeyPath)\"")
      endif()
      string(APPEND lines "        ${element}/>\n")
    else()
      message(FATAL_ERROR "kelvane_document_rows: no form ${form}")
    endif()
    set(first FALSE)
  endforeach()
  set(KELVANE_DOCUMENT_ROWS_${form} "${lines}" PARENT_SCOPE)
endfunction()
