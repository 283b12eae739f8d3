# Checks what `cmake --install` put under PREFIX: every file in its place,
# each icon a PNG of its size. Run with cmake -DPREFIX=... -P.
set(expected
  bin/laama
  share/man/man6/laama.6
  share/applications/org.laama.laama.desktop
  share/metainfo/org.laama.laama.metainfo.xml
  share/doc/laama/README.md
  share/doc/laama/LICENSE
  share/doc/laama/UNIFONT-NOTICE
  lib/systemd/system/laama-telnet.socket
  lib/systemd/system/laama-telnet@.service)
foreach(size 16 32 48 64 128 256)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/org.laama.laama.png)
endforeach()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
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
execute_process(COMMAND ${PREFIX}/bin/laama --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "laama --help ended with ${status}")
endif()
file(READ ${PREFIX}/share/man/man6/laama.6 man_page)
string(REGEX MATCHALL "--[a-z]+" options "${help}")
list(REMOVE_DUPLICATES options)
foreach(option IN LISTS options)
  string(REPLACE "-" "\\-" escaped "${option}")
  string(FIND "${man_page}" "${escaped}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the man page does not document ${option}")
  endif()
endforeach()
