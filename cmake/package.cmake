# The version the program reports, where it finds its art, installing, and the Debian package.
include(GNUInstallDirs)

# The installed program looks for its art at this path relative to its own folder.
set(VIRUS_DATA_DIR "${CMAKE_INSTALL_DATADIR}/virus")
file(RELATIVE_PATH VIRUS_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/virus")
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_info.h.in
               ${CMAKE_BINARY_DIR}/generated/package_info.h @ONLY)

# In the build tree every program finds the source tree's art through a link beside it.
function(virus_link_art dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(out ${target} RUNTIME_OUTPUT_DIRECTORY)
      if(NOT out)
        get_target_property(out ${target} BINARY_DIR)
      endif()
      file(MAKE_DIRECTORY ${out})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/assets ${out}/virus-assets SYMBOLIC)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    virus_link_art(${sub})
  endforeach()
endfunction()
virus_link_art(${CMAKE_SOURCE_DIR})

if(EMSCRIPTEN)
  return()
endif()

# Icons for the desktop's menus, from the logo.
set(VIRUS_APP_ID com.example.virus)
set(VIRUS_ICON_SVG ${CMAKE_BINARY_DIR}/icons/${VIRUS_APP_ID}.svg)
add_custom_command(OUTPUT ${VIRUS_ICON_SVG}
  COMMAND ${CMAKE_COMMAND} -DLOGO=${CMAKE_SOURCE_DIR}/assets/images/s_logo.svg
          -DOUT=${VIRUS_ICON_SVG} -P ${CMAKE_CURRENT_LIST_DIR}/make_icon.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/assets/images/s_logo.svg ${CMAKE_CURRENT_LIST_DIR}/make_icon.cmake)
set(VIRUS_ICONS ${VIRUS_ICON_SVG})
install(FILES ${VIRUS_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size 32 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}/${VIRUS_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VIRUS_ICON_SVG}
      DEPENDS ${VIRUS_ICON_SVG})
    list(APPEND VIRUS_ICONS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert not found (Debian: librsvg2-bin): only the scalable icon is installed")
endif()
add_custom_target(virus_icons ALL DEPENDS ${VIRUS_ICONS})

configure_file(${CMAKE_SOURCE_DIR}/packaging/${VIRUS_APP_ID}.metainfo.xml
               ${CMAKE_BINARY_DIR}/packaging/${VIRUS_APP_ID}.metainfo.xml @ONLY)

install(TARGETS virus virus-headless RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${VIRUS_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${VIRUS_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${VIRUS_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# cpack -G DEB in the build folder. The libraries come from dpkg-shlibdeps; the font the
# desktop backend asks fontconfig for at run time (Comfortaa) is a dependency of its own. The
# art's texts are outlines drawn from DejaVu when the SVGs are made, so DejaVu is needed only
# to build (tools/bootstrap), not to play.
set(CPACK_PACKAGE_NAME virus)
set(CPACK_PACKAGE_VENDOR "The Virus developers")
set(CPACK_PACKAGE_CONTACT "The Virus developers <virus@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual game: spread a virus through a crowd")
set(CPACK_PACKAGE_DESCRIPTION "A casual single-player portrait game: a virus spreads through the crowd of a chosen country; between outbreaks it levels up, earns achievements and buys stats.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl4: loaded at run time by the score-server client, so not found by shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fontconfig, fonts-comfortaa, libcurl4")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VIRUS_DEVELOPER_PAGE_URL}")
include(CPack)
