# The include rule. Every include of the project's own headers is spelled "folder/Header.h", and every header belongs
# to its folder: it is private unless the folder's library names it in PUBLIC_HEADERS. A target sees the headers of
# its own folder and the public headers of the targets it links, nothing else. The project root is on no include
# path; each folder instead has two include roots in the build tree, <build>/headers/<folder>/public and .../private,
# holding one forwarding header per header they show. So a folder that includes another's private header fails to
# build ("No such file or directory"), and the include_rule test checks that every target sees what it should.
#
# kelvane_target(<target> [PUBLIC_HEADERS <header>...] [PRIVATE_HEADERS <header>...] [WHITE_BOX <folder/Header.h>...])
#   Warnings are errors, and the target sees its folder's headers: the folder is the top folder of the calling
#   CMakeLists.txt (tests/package/ is in tests/). The folder's own headers are found by themselves; these name more:
#   PUBLIC_HEADERS   the folder's public headers, named by its library, the folder's first kelvane_target call;
#                    the target then exports them (and only them) to whoever links it.
#   PRIVATE_HEADERS  generated private headers: absolute paths in the build tree, spelled "folder/<file name>".
#                    A generated public header goes by its absolute path into PUBLIC_HEADERS.
#   WHITE_BOX        other folders' private headers that this (test) target may include, each spelled as included.

set(KELVANE_HEADER_ROOT ${PROJECT_BINARY_DIR}/headers)

# Writes <root>/<name> for each name ("folder/Header.h") and the header at the same place in <headers>, and removes
# what an earlier configure left there.
function(kelvane_forward root names headers)
  file(GLOB_RECURSE left_over ${root}/*.h)
  set(written "")
  foreach(name header IN ZIP_LISTS names headers)
    set(forwarder ${root}/${name})
    set(text "#include \"${header}\"\n")
    # Rewritten only when it changes, so that a configure rebuilds nothing.
    set(old "")
    if(EXISTS ${forwarder})
      file(READ ${forwarder} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${forwarder} "${text}")
    endif()
    list(APPEND written ${forwarder})
  endforeach()
  if(left_over AND written)
    list(REMOVE_ITEM left_over ${written})
  endif()
  if(left_over)
    file(REMOVE ${left_over})
  endif()
  file(MAKE_DIRECTORY ${root})
endfunction()

# The names and absolute paths of a folder's headers: a relative header is the folder's own file, spelled by its path
# in the project; an absolute one is a generated header, spelled by the folder and its file name.
function(kelvane_header_names names_out paths_out folder)
  set(names "")
  set(paths "")
  foreach(header IN LISTS ARGN)
    get_filename_component(path ${header} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR}/${folder})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${folder}: no header ${header}")
    endif()
    # The build tree may lie inside the source tree (build/): a header there is a generated one.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${path} NORMALIZE in_source)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${path} NORMALIZE in_build)
    if(in_source AND NOT in_build)
      file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${path})
    else()
      get_filename_component(name ${path} NAME)
      set(name ${folder}/${name})
    endif()
    list(APPEND names ${name})
    list(APPEND paths ${path})
  endforeach()
  set(${names_out} ${names} PARENT_SCOPE)
  set(${paths_out} ${paths} PARENT_SCOPE)
endfunction()

# The folder's two include roots, written at its first kelvane_target call.
function(kelvane_folder_headers folder public generated_private)
  get_property(done GLOBAL PROPERTY KELVANE_FOLDERS)
  if(folder IN_LIST done)
    if(public OR generated_private)
      message(FATAL_ERROR "${folder}: name its headers in the folder's first kelvane_target call")
    endif()
    return()
  endif()
  file(GLOB_RECURSE own CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
  kelvane_header_names(public_names public_paths ${folder} ${public})
  kelvane_header_names(all_names all_paths ${folder} ${own} ${generated_private})
  set(private_names "")
  set(private_paths "")
  foreach(name path IN ZIP_LISTS all_names all_paths)
    if(NOT name IN_LIST public_names)
      list(APPEND private_names ${name})
      list(APPEND private_paths ${path})
    endif()
  endforeach()
  kelvane_forward(${KELVANE_HEADER_ROOT}/${folder}/public "${public_names}" "${public_paths}")
  kelvane_forward(${KELVANE_HEADER_ROOT}/${folder}/private "${private_names}" "${private_paths}")
  # What the include_rule test checks.
  set_property(GLOBAL PROPERTY KELVANE_PUBLIC_HEADERS_${folder} "${public_names}")
  set_property(GLOBAL PROPERTY KELVANE_PRIVATE_HEADERS_${folder} "${private_names}")
  set_property(GLOBAL APPEND PROPERTY KELVANE_FOLDERS ${folder})
endfunction()

# Lets <target> see <folder>'s private headers too (a program whose entry lives in another folder).
function(kelvane_sees_folder target folder)
  get_property(seen GLOBAL PROPERTY KELVANE_FOLDERS_OF_${target})
  if(folder IN_LIST seen)
    return()
  endif()
  target_include_directories(${target} PRIVATE ${KELVANE_HEADER_ROOT}/${folder}/private
                                               ${KELVANE_HEADER_ROOT}/${folder}/public)
  set_property(GLOBAL APPEND PROPERTY KELVANE_FOLDERS_OF_${target} ${folder})
endfunction()

function(kelvane_target target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC_HEADERS;PRIVATE_HEADERS;WHITE_BOX")
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${KELVANE_WARNINGS}>)

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  if(NOT folder OR folder MATCHES "^\\.\\.")
    message(FATAL_ERROR "kelvane_target(${target}): call it from a folder's CMakeLists.txt")
  endif()
  kelvane_folder_headers(${folder} "${arg_PUBLIC_HEADERS}" "${arg_PRIVATE_HEADERS}")
  kelvane_sees_folder(${target} ${folder})
  if(arg_PUBLIC_HEADERS)
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${KELVANE_HEADER_ROOT}/${folder}/public>)
  endif()

  if(arg_WHITE_BOX)
    set(privates "")
    foreach(name IN LISTS arg_WHITE_BOX)
      string(REGEX REPLACE "/.*" "" owner "${name}")
      set(private ${KELVANE_HEADER_ROOT}/${owner}/private/${name})
      if(NOT EXISTS ${private})
        message(FATAL_ERROR "${target}: WHITE_BOX ${name} is no private header of ${owner}/")
      endif()
      list(APPEND privates ${private})
    endforeach()
    kelvane_forward(${KELVANE_HEADER_ROOT}/white-box/${target} "${arg_WHITE_BOX}" "${privates}")
    target_include_directories(${target} PRIVATE ${KELVANE_HEADER_ROOT}/white-box/${target})
    set_property(GLOBAL PROPERTY KELVANE_WHITE_BOX_OF_${target} ${arg_WHITE_BOX})
  endif()
  set_property(GLOBAL APPEND PROPERTY KELVANE_TARGETS ${target})
endfunction()

# The include_rule test (tests/include_rule.cmake) preprocesses includes with each target's include path: called
# once, after every target.
function(kelvane_include_rule_test)
  get_property(targets GLOBAL PROPERTY KELVANE_TARGETS)
  get_property(folders GLOBAL PROPERTY KELVANE_FOLDERS)
  set(data "set(targets \"${targets}\")\nset(folders \"${folders}\")\n")
  foreach(folder IN LISTS folders)
    get_property(public GLOBAL PROPERTY KELVANE_PUBLIC_HEADERS_${folder})
    get_property(private GLOBAL PROPERTY KELVANE_PRIVATE_HEADERS_${folder})
    string(APPEND data "set(public_${folder} \"${public}\")\nset(private_${folder} \"${private}\")\n")
  endforeach()
  foreach(target IN LISTS targets)
    get_property(own GLOBAL PROPERTY KELVANE_FOLDERS_OF_${target})
    get_property(white_box GLOBAL PROPERTY KELVANE_WHITE_BOX_OF_${target})
    string(APPEND data "set(folders_of_${target} \"${own}\")\nset(white_box_of_${target} \"${white_box}\")\n"
                       "set(includes_of_${target} \"$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\")\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/include-rule/targets.cmake CONTENT "${data}")
  add_test(NAME include_rule
           COMMAND ${CMAKE_COMMAND} -DDATA=${PROJECT_BINARY_DIR}/include-rule/targets.cmake
                   -DCOMPILER=${CMAKE_CXX_COMPILER} -DWORK_DIR=${PROJECT_BINARY_DIR}/include-rule
                   -P ${PROJECT_SOURCE_DIR}/tests/include_rule.cmake)
  set_tests_properties(include_rule PROPERTIES TIMEOUT 300)
endfunction()
