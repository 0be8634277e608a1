# The static site: the page, its script, the wasm game, the art in two parts (the menu's files
# in art/, the rest packed into art-rest.data), the typeface, the manifest, icons and the
# service worker, all in ${CMAKE_BINARY_DIR}/site. The game starts without waiting for the
# art: the page fetches the menu's files beside the wasm and the pack behind the first frame,
# and the game checks each file as it comes in.
set(VIRUS_SITE_DIR ${CMAKE_BINARY_DIR}/site)
file(MAKE_DIRECTORY ${VIRUS_SITE_DIR})

virus_layer(virus_web backends/web)
target_link_libraries(virus_web PUBLIC virus_presentation virus_services virus_persist
                      nlohmann_json::nlohmann_json)

file(GLOB VIRUS_WEB_IMAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/images/*.svg)
add_executable(virus_site ${CMAKE_SOURCE_DIR}/apps/web/web_main.cpp)
target_link_libraries(virus_site PRIVATE virus_cli virus_web)
set_target_properties(virus_site PROPERTIES OUTPUT_NAME virus SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${VIRUS_SITE_DIR})
target_link_options(virus_site PRIVATE
  -sENVIRONMENT=web -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sEXPORTED_RUNTIME_METHODS=ccall,callMain,FS,ENV,UTF8ToString,addRunDependency,removeRunDependency)

# The menu's art, named by the game itself: its headless run (on node) shows the menu for one
# frame and its dump names every image drawn (cmake/site_worker.cmake splits the art by it).
set_target_properties(virus PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lister)
target_link_options(virus PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1)
find_program(VIRUS_NODE node REQUIRED)

# The page's own files, and the typeface from the system's package (never committed).
file(GLOB VIRUS_WEB_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
set(VIRUS_SITE_FILES)
list(FILTER VIRUS_WEB_PAGE EXCLUDE REGEX "\\.in$")
foreach(f ${VIRUS_WEB_PAGE})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${VIRUS_SITE_DIR}/${name} COMMAND ${CMAKE_COMMAND} -E copy ${f} ${VIRUS_SITE_DIR}/${name}
                     DEPENDS ${f} VERBATIM)
  list(APPEND VIRUS_SITE_FILES ${VIRUS_SITE_DIR}/${name})
endforeach()
# The page's copy of the score server's protocol, made from the one description.
set(VIRUS_PROTOCOL_DEF ${CMAKE_SOURCE_DIR}/src/protocol/board_protocol.def)
add_custom_command(OUTPUT ${VIRUS_SITE_DIR}/protocol.js
                   COMMAND ${CMAKE_COMMAND} -DDEF=${VIRUS_PROTOCOL_DEF} -DOUT=${VIRUS_SITE_DIR}/protocol.js
                           -P ${CMAKE_SOURCE_DIR}/cmake/protocol_js.cmake
                   DEPENDS ${VIRUS_PROTOCOL_DEF} ${CMAKE_SOURCE_DIR}/cmake/protocol_js.cmake VERBATIM)
list(APPEND VIRUS_SITE_FILES ${VIRUS_SITE_DIR}/protocol.js)
add_custom_command(OUTPUT ${VIRUS_SITE_DIR}/game-font.ttf
                   COMMAND ${CMAKE_COMMAND} -E copy ${VIRUS_WEB_FONT} ${VIRUS_SITE_DIR}/game-font.ttf
                   DEPENDS ${VIRUS_WEB_FONT} VERBATIM)
add_custom_target(virus_site_files ALL DEPENDS ${VIRUS_SITE_FILES} ${VIRUS_SITE_DIR}/game-font.ttf)
add_dependencies(virus_site virus_site_files)

# Last: the service worker names every file of this build and the icons come from the logo.
add_custom_target(virus_site_worker ALL
                  COMMAND ${CMAKE_COMMAND} -DSITE=${VIRUS_SITE_DIR}
                          -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js.in
                          -DICON=${CMAKE_SOURCE_DIR}/web/icon.svg
                          -DNODE=${VIRUS_NODE} -DLISTER=$<TARGET_FILE:virus>
                          -DART=${CMAKE_SOURCE_DIR}/assets/images
                          -P ${CMAKE_SOURCE_DIR}/cmake/site_worker.cmake
                  VERBATIM)
add_dependencies(virus_site_worker virus virus_site virus_site_files)
