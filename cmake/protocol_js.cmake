# Turns src/protocol/board_protocol.def into the page's protocol.js: the same names and values
# the C++ reads, so the page can never speak another protocol than the game and the server.
# cmake -DDEF=... -DOUT=... -P protocol_js.cmake
file(STRINGS ${DEF} lines REGEX "^VIRUS_")
set(boards "")
set(fields "")
foreach(line ${lines})
  if(line MATCHES "^VIRUS_BOARD\\(([a-z_]+), \"([^\"]*)\", ([0-9]+)\\)$")
    string(APPEND boards "    { name: '${CMAKE_MATCH_2}', largestScore: ${CMAKE_MATCH_3} },\n")
  elseif(line MATCHES "^VIRUS_TEXT\\(([a-z_]+), \"([^\"]*)\"\\)$")
    string(APPEND fields "  ${CMAKE_MATCH_1}: '${CMAKE_MATCH_2}',\n")
  elseif(line MATCHES "^VIRUS_NUMBER\\(([a-z_]+), ([0-9]+)\\)$")
    string(APPEND fields "  ${CMAKE_MATCH_1}: ${CMAKE_MATCH_2},\n")
  else()
    message(FATAL_ERROR "protocol_js: cannot read '${line}' of ${DEF}")
  endif()
endforeach()
file(WRITE ${OUT}.tmp
  "// Made by the build from src/protocol/board_protocol.def; do not edit.\n"
  "'use strict';\n"
  "self.VIRUS_PROTOCOL = Object.freeze({\n"
  "  boards: Object.freeze([\n${boards}  ]),\n"
  "${fields}"
  "});\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
