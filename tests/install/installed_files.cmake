# Checks an installed tree: every file in its place, each icon a PNG of its
# size, and every path a file names true where the tree is installed.
# Run with cmake -DPREFIX=DIR [-DINSTALLED_AS=PATH] [-DPACKAGE=ON] -P: PREFIX
# is where the files are, INSTALLED_AS the prefix they were installed for
# (PREFIX itself, or /usr for a package unpacked into a scratch folder),
# PACKAGE says the tree is the Debian package's.
if(NOT DEFINED INSTALLED_AS)
  set(INSTALLED_AS ${PREFIX})
endif()
set(expected
  games/laama
  share/man/man6/laama.6.gz
  share/applications/org.laama.laama.desktop
  share/metainfo/org.laama.laama.metainfo.xml
  share/doc/laama/README.md
  share/doc/laama/UNIFONT-NOTICE
  share/doc/laama/copyright
  lib/systemd/system/laama-telnet.socket
  lib/systemd/system/laama-telnet@.service)
if(PACKAGE)
  list(APPEND expected share/doc/laama/changelog.Debian.gz share/lintian/overrides/laama)
  set(absent share/doc/laama/LICENSE)
else()
  list(APPEND expected share/doc/laama/LICENSE)
  set(absent share/doc/laama/changelog.Debian.gz share/lintian/overrides/laama)
endif()
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/org.laama.laama.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(file IN LISTS absent)
  if(EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "installed, but should not be: ${file}")
  endif()
endforeach()

foreach(size 16 32 48 64 128 256)
  set(icon ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/org.laama.laama.png)
  # The signature, then IHDR: width and height as 32-bit big-endian numbers.
  file(READ ${icon} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 16 signature)
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
    message(FATAL_ERROR "${icon}: not a ${size}x${size} PNG (${signature}, ${width}x${height})")
  endif()
endforeach()

# The man page names every option the program takes.
execute_process(COMMAND ${PREFIX}/games/laama --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "laama --help ended with ${status}")
endif()
execute_process(COMMAND gzip -dc ${PREFIX}/share/man/man6/laama.6.gz OUTPUT_VARIABLE man_page
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "--[a-z]+" options "${help}")
list(REMOVE_DUPLICATES options)
foreach(option IN LISTS options)
  string(REPLACE "-" "\\-" escaped "${option}")
  string(FIND "${man_page}" "${escaped}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the man page does not document ${option}")
  endif()
endforeach()

# Each file that names an installed file names it where it was installed,
# and it is there.
function(expect_named what text path)
  string(FIND "${text}" "${INSTALLED_AS}/${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what} does not name ${INSTALLED_AS}/${path}")
  endif()
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "${what} names ${INSTALLED_AS}/${path}, which is not installed")
  endif()
endfunction()
string(REPLACE "\\-" "-" man_text "${man_page}")
expect_named("the man page" "${man_text}" share/doc/laama/UNIFONT-NOTICE)
file(READ ${PREFIX}/share/doc/laama/copyright copyright)
expect_named("the copyright file" "${copyright}" share/doc/laama/UNIFONT-NOTICE)
file(STRINGS ${PREFIX}/share/applications/org.laama.laama.desktop exec REGEX "^Exec=")
expect_named("the desktop entry's ${exec}" "${exec}" games/laama)
