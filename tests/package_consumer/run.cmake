# Installs the build's registry package into a folder of the build, then configures, builds and runs the consumer
# against it with the same toolchain. Run by CTest: cmake -D... -P run.cmake
foreach(var BUILD_DIR SOURCE_DIR DOCS_DIR GENERATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run.cmake needs -D${var}=...")
  endif()
endforeach()

set(prefix ${BUILD_DIR}/package-install)
set(consumer ${BUILD_DIR}/package-consumer)
file(REMOVE_RECURSE ${prefix} ${consumer})

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc TIMEOUT 240)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# Only the headers a consumer needs: the accessor's and what they include, no other header of the project.
file(GLOB_RECURSE headers RELATIVE ${prefix} ${prefix}/*.h)
list(SORT headers)
set(expected include/common/RaisedError.h include/common/Text.h include/registry/Variant.h include/registry/cRegistry.h)
if(NOT headers STREQUAL expected)
  message(FATAL_ERROR "installed headers: ${headers}\nexpected: ${expected}")
endif()
# The licence travels with the package, unchanged.
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DOCS_DIR}/LICENSE
                        ${prefix}/share/doc/KelvaneRegistry/LICENSE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the package holds no copy of LICENSE at share/doc/KelvaneRegistry/LICENSE")
endif()
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${consumer} -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_BUILD_TYPE=Release -DDOCS_DIR=${DOCS_DIR})
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
# Without the toolchain (the host's own compiler, 64-bit): the package refuses, pointing at the toolchain file.
file(REMOVE_RECURSE ${consumer}-native)
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${consumer}-native -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${prefix} -DDOCS_DIR=${DOCS_DIR}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 240)
string(REGEX REPLACE "[ \n]+" " " out "${out}")
if(rc EQUAL 0 OR NOT out MATCHES "-DCMAKE_TOOLCHAIN_FILE=<Kelvane's source folder>/cmake/toolchain-i686-mingw.cmake")
  message(FATAL_ERROR "a consumer without the MinGW toolchain was not told to use it (${rc}): ${out}")
endif()
file(REMOVE_RECURSE ${consumer}-native)
step(${configure})
step(${CMAKE_COMMAND} --build ${consumer})
# The docs' examples as written, then the consumer, which checks what they stored.
step(${EMULATOR} ${consumer}/registry_consumer.exe clean)
step(${EMULATOR} ${consumer}/readme_example.exe)
step(${EMULATOR} ${consumer}/registry_consumer.exe example)
step(${EMULATOR} ${consumer}/my_tool.exe)
step(${EMULATOR} ${consumer}/registry_consumer.exe)
