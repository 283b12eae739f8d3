# Run by CPack when it makes the Debian packages: each package Depends on
# the libraries of its own ELF files (dpkg-shlibdeps), a module's package
# also on the program of its own version, so that a machine without a
# display (a BBS, a server) installs a working terminal show without SDL2
# or FFmpeg. The program carries glyphs compiled from Unifont, which
# Built-Using names.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(laama_scratch ${CPACK_LAAMA_BINARY_DIR}/package-dependencies)
file(MAKE_DIRECTORY ${laama_scratch}/debian)
file(WRITE ${laama_scratch}/debian/control "Source: laama\n\nPackage: laama\nArchitecture: any\n")

# The shlibs:Depends of these ELF files, as "name (version), ...".
function(laama_shared_library_packages out)
  execute_process(COMMAND dpkg-shlibdeps -O ${ARGN}
                  WORKING_DIRECTORY ${laama_scratch}
                  OUTPUT_VARIABLE line ERROR_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "^shlibs:Depends=" "" line "${line}")
  string(STRIP "${line}" line)
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_LAAMA_PACKAGES)
  string(TOUPPER ${package} upper)
  laama_shared_library_packages(depends ${CPACK_LAAMA_ELF_${package}})
  if(NOT package STREQUAL "laama")
    set(depends "laama (= ${CPACK_LAAMA_DEBIAN_VERSION}), ${depends}")
  endif()
  set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

# Built-Using: the source package and version of the unifont.hex the font
# was made from, when a Debian package installed it. CPack knows no such
# field, and writes each field as a "Name: value" line, so it follows the
# Priority line.
execute_process(COMMAND dpkg-query -S ${CPACK_LAAMA_UNIFONT_HEX}
                OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE status)
if(status EQUAL 0)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" ${owner}
                  OUTPUT_VARIABLE built_using COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_LAAMA_PACKAGE_PRIORITY "optional\nBuilt-Using: ${built_using}")
endif()
