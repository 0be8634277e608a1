# The wasm builds (emscripten): the headless runner for node and the static site. Included
# right after project(); a native build skips it.
if(NOT EMSCRIPTEN)
  return()
endif()

set(VIRUS_WEB_TARGET "site" CACHE STRING "What the wasm build makes: site (the page) or node (the headless runner)")
set(VIRUS_WEB_FONT "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf" CACHE FILEPATH "The game's typeface, shipped with the page")

# Header-only dependencies reached through a folder of their own: -I/usr/include would put the
# host's C library in front of the wasm sysroot.
set(VIRUS_WEB_DEPS ${CMAKE_BINARY_DIR}/web-deps)
file(MAKE_DIRECTORY ${VIRUS_WEB_DEPS}/include ${VIRUS_WEB_DEPS}/cmake)
foreach(dep nlohmann CLI SimpleIni.h)
  if(NOT EXISTS ${VIRUS_WEB_DEPS}/include/${dep})
    file(CREATE_LINK /usr/include/${dep} ${VIRUS_WEB_DEPS}/include/${dep} SYMBOLIC)
  endif()
endforeach()
foreach(pkg nlohmann_json CLI11)
  file(WRITE ${VIRUS_WEB_DEPS}/cmake/${pkg}Config.cmake
       "if(NOT TARGET ${pkg}::${pkg})\n"
       "  add_library(${pkg}::${pkg} INTERFACE IMPORTED)\n"
       "  set_target_properties(${pkg}::${pkg} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VIRUS_WEB_DEPS}/include)\n"
       "endif()\n")
  set(${pkg}_DIR ${VIRUS_WEB_DEPS}/cmake CACHE PATH "" FORCE)
endforeach()
set(SIMPLEINI_INCLUDE_DIR ${VIRUS_WEB_DEPS}/include CACHE PATH "" FORCE)
include_directories(SYSTEM ${VIRUS_WEB_DEPS}/include)

set(VIRUS_DESKTOP OFF CACHE BOOL "" FORCE)
set(VIRUS_BENCH OFF CACHE BOOL "" FORCE)
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
add_compile_options(-fexceptions)
add_link_options(-fexceptions -sALLOW_MEMORY_GROWTH=1)

# The targets come once the game's libraries exist: at the end of the top directory.
function(virus_web_targets)
  if(VIRUS_WEB_TARGET STREQUAL "node")
    # The native program's command line, on the real files of the machine.
    set_target_properties(virus PROPERTIES SUFFIX ".js")
    target_link_options(virus PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1)
    return()
  endif()
  set_target_properties(virus PROPERTIES EXCLUDE_FROM_ALL ON)
  include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web_site.cmake)
endfunction()
cmake_language(DEFER CALL virus_web_targets)
