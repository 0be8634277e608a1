# Run after the site is built: splits the art (ART) into the menu's files (art/, named in
# first_art.js) and a pack of the rest (art-rest.data, its index in first_art.js), writes the
# service worker with the list of the site's files and a version made of their contents, and
# the PNG icons made from the SVG logo.
#   cmake -DSITE=dir -DTEMPLATE=web/sw.js.in -DICON=web/icon.svg -DNODE=node -DLISTER=virus.js
#         -DART=assets/images -P site_worker.cmake
cmake_policy(SET CMP0057 NEW) # IN_LIST
find_program(RSVG rsvg-convert REQUIRED)
foreach(size 180 192 512)
  if(NOT EXISTS ${SITE}/icon-${size}.png OR ${ICON} IS_NEWER_THAN ${SITE}/icon-${size}.png)
    execute_process(COMMAND ${RSVG} -w ${size} -h ${size} -o ${SITE}/icon-${size}.png ${ICON}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "rsvg-convert failed on ${ICON}")
    endif()
  endif()
endforeach()

# The images of a new player's menu, from the game's own headless run of one frame.
string(RANDOM LENGTH 12 tag)
set(data ${SITE}/../lister-data-${tag})
file(MAKE_DIRECTORY ${data})
# (Node's own fetch would take the wasm's path for an address.)
execute_process(COMMAND ${NODE} --no-experimental-fetch ${LISTER} --headless --frames 1 --data-dir ${data} --dump -
                OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${data})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the headless run that names the menu's art failed (${rc})")
endif()
string(JSON count LENGTH "${dump}" instances)
set(first "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON image ERROR_VARIABLE none GET "${dump}" instances ${i} image)
  if(NOT none AND NOT image STREQUAL "" AND NOT image IN_LIST first AND EXISTS ${ART}/${image}.svg)
    list(APPEND first ${image})
  endif()
endforeach()
list(LENGTH first n)
if(n EQUAL 0)
  message(FATAL_ERROR "the headless run named none of the menu's art")
endif()
list(SORT first)

# Every file one by one in art/ (a first visit fetches there what its first frame draws beyond
# the menu's list: what the screens' own drawing adds); every file but the menu's, as it is,
# one after another in the pack. Each is written only when it changes, so that an unchanged
# site keeps its validators.
file(GLOB svgs RELATIVE ${ART} ${ART}/*.svg)
list(SORT svgs)
file(MAKE_DIRECTORY ${SITE}/art)
file(GLOB stale RELATIVE ${SITE}/art ${SITE}/art/*)
foreach(f ${stale})
  if(NOT f IN_LIST svgs)
    file(REMOVE ${SITE}/art/${f})
  endif()
endforeach()
foreach(f ${svgs})
  file(COPY_FILE ${ART}/${f} ${SITE}/art/${f} ONLY_IF_DIFFERENT)
endforeach()
set(pack ${SITE}/../art-rest.data.new)
file(WRITE ${pack} "")
set(at 0)
set(index "")
foreach(f ${svgs})
  string(REGEX REPLACE "\\.svg$" "" name ${f})
  if(name IN_LIST first)
    continue()
  endif()
  file(READ ${ART}/${f} content HEX)
  string(LENGTH "${content}" n)
  math(EXPR end "${at} + ${n} / 2")
  string(APPEND index "  ['${name}', ${at}, ${end}],\n")
  file(READ ${ART}/${f} text)
  file(APPEND ${pack} "${text}")
  set(at ${end})
endforeach()
file(SIZE ${pack} packed)
if(NOT packed EQUAL at)
  message(FATAL_ERROR "the art's pack is ${packed} bytes where its files hold ${at}")
endif()
file(COPY_FILE ${pack} ${SITE}/art-rest.data ONLY_IF_DIFFERENT)
file(REMOVE ${pack})

list(JOIN first "', '" names)
set(text "// Made by the build: the images of a new player's menu, fetched first one by one (art/), and\n"
         "// the rest of the art, packed: [name, first byte, end] in art-rest.data.\n"
         "export const FIRST_ART = ['${names}'];\n"
         "export const REST_ART = [\n${index}];\n")
string(JOIN "" text ${text})
set(old "")
if(EXISTS ${SITE}/first_art.js)
  file(READ ${SITE}/first_art.js old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${SITE}/first_art.js "${text}")
endif()

# The art's one pack of earlier builds, left in a build folder, is no file of the site now.
file(REMOVE ${SITE}/virus.data)
# The worker keeps one copy of each image: the menu's files and the pack.
file(GLOB files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
foreach(name ${first})
  list(APPEND files art/${name}.svg)
endforeach()
list(SORT files)
set(all "")
set(list "'./'")
foreach(f ${files})
  if(IS_DIRECTORY ${SITE}/${f})
    continue()
  endif()
  file(SHA256 ${SITE}/${f} h)
  string(APPEND all "${f}:${h};")
  string(APPEND list ", '${f}'")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING ${version} 0 16 SITE_VERSION)
set(SITE_FILES ${list})
# Written only when it changes, so an unchanged site keeps the worker the browser has.
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
