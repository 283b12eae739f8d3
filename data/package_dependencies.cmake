# Run by CPack when it makes the Debian package: the package Depends on the
# libraries of the program itself and Recommends those of its modules, so
# that a machine without them (a server without X) installs a working
# terminal show with --no-install-recommends.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(laama_scratch ${CPACK_LAAMA_BINARY_DIR}/package-dependencies)
file(MAKE_DIRECTORY ${laama_scratch}/debian)
file(WRITE ${laama_scratch}/debian/control "Source: laama\n\nPackage: laama\nArchitecture: any\n")

# The shlibs:Depends of these ELF files, as a list of "name (version)".
function(laama_shared_library_packages out)
  execute_process(COMMAND dpkg-shlibdeps -O ${ARGN}
                  WORKING_DIRECTORY ${laama_scratch}
                  OUTPUT_VARIABLE line ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "^shlibs:Depends=" "" line "${line}")
  string(STRIP "${line}" line)
  string(REPLACE ", " ";" packages "${line}")
  set(${out} ${packages} PARENT_SCOPE)
endfunction()

laama_shared_library_packages(depends ${CPACK_LAAMA_PROGRAM})
set(recommends)
if(CPACK_LAAMA_MODULES)
  laama_shared_library_packages(module_packages ${CPACK_LAAMA_MODULES})
  set(depended_names)
  foreach(package IN LISTS depends)
    string(REGEX REPLACE " .*" "" name "${package}")
    list(APPEND depended_names ${name})
  endforeach()
  foreach(package IN LISTS module_packages)
    string(REGEX REPLACE " .*" "" name "${package}")
    if(NOT name IN_LIST depended_names)
      list(APPEND recommends ${package})
    endif()
  endforeach()
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
list(JOIN recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)
