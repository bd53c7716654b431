# CPack's last step of its own (CPACK_POST_BUILD_SCRIPTS, run on each package in its staging folder, before CPack
# copies it to CPACK_PACKAGE_DIRECTORY): a copy of each goes to the build's packages, beside the MSIs, and the staging
# stays behind. A run given a folder of its own (cpack -B) keeps its packages there alone.
if(NOT CPACK_PACKAGE_DIRECTORY STREQUAL CPACK_KELVANE_STAGING_DIR)
  return()
endif()
file(MAKE_DIRECTORY ${CPACK_KELVANE_PACKAGE_DIR})
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  file(COPY_FILE ${package} ${CPACK_KELVANE_PACKAGE_DIR}/${name})
  message(STATUS "Package: ${CPACK_KELVANE_PACKAGE_DIR}/${name}")
endforeach()
