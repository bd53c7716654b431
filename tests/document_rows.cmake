# The registration's one table of rows, generated both ways: the program's rows (C++) and the MSIs' RegistryValue
# elements (WXS) come from the same row, so a changed row changes both, and the icon index's rule (below 0: no
# DefaultIcon row) holds in both. Run by CTest: cmake -DSOURCE_DIR=<the project's sources> -P this file.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "document_rows.cmake needs -DSOURCE_DIR=...")
endif()
include(${SOURCE_DIR}/mainwindow/DocumentType.cmake)
set(failures 0)

# expect_count(<form> <text> <times>): the generated rows of that form hold the text exactly so many times.
function(expect_count form text times)
  kelvane_document_rows(${form})
  string(REPLACE "${text}" "" rest "${KELVANE_DOCUMENT_ROWS_${form}}")
  string(LENGTH "${KELVANE_DOCUMENT_ROWS_${form}}" all)
  string(LENGTH "${rest}" left)
  string(LENGTH "${text}" one)
  math(EXPR found "(${all} - ${left}) / ${one}")
  if(NOT found EQUAL times)
    message(SEND_ERROR "index ${KELVANE_DOCUMENT_ICON_INDEX}: ${form} holds \"${text}\" ${found} times, not ${times}:\n"
                       "${KELVANE_DOCUMENT_ROWS_${form}}")
  endif()
endfunction()

# The icon row as each file spells it, for the indices 1 (Kelvane's), 0 and -1.
set(cxx_icon [[{RegistrationTree::Classes, L"KelvaneDemo.KelvaneFile\\DefaultIcon", L"", REG_SZ, L"{EXE},]])
set(wxs_icon [[Key="$(var.ClassesKey)\KelvaneDemo.KelvaneFile\DefaultIcon" Value="&quot;[#KelvaneExe]&quot;,]])
foreach(index 1 0 -1)
  set(KELVANE_DOCUMENT_ICON_INDEX ${index})
  # Every other row stays either way: six more in the classes and the five Default apps rows.
  if(index LESS 0)
    expect_count(CXX "DefaultIcon" 0)
    expect_count(WXS "DefaultIcon" 0)
    expect_count(CXX "RegistrationTree::" 11)
    expect_count(WXS "<RegistryValue " 11)
  else()
    expect_count(CXX "${cxx_icon}${index}\", OnRefusal::Turn}," 1)
    expect_count(WXS "${wxs_icon}${index}\"/>" 1)
    expect_count(CXX "RegistrationTree::" 12)
    expect_count(WXS "<RegistryValue " 12)
  endif()
endforeach()
set(KELVANE_DOCUMENT_ICON_INDEX 1)

# One row changed in the table (the open verb's command gains a switch) changes the program's row and the MSIs'.
list(TRANSFORM KELVANE_DOCUMENT_ROWS REPLACE [[\{EXE\} "%1"]] [[{EXE} /o "%1"]])
expect_count(CXX [[L"{EXE} /o \"%1\""]] 1)
expect_count(WXS [[Value="&quot;[#KelvaneExe]&quot; /o &quot;%1&quot;"]] 1)
