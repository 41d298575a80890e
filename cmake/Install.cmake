# SPDX-License-Identifier: GPL-2.0-or-later
# cmake --install: the program folder the program expects (Brivane, update,
# brivane-cli, the encoder and burner libraries, Plugins/) goes to
# PREFIX/lib/brivane/, with links to the two programs in PREFIX/bin and the
# desktop file and icons in PREFIX/share. A bare "update" never lands in bin/.
include(GNUInstallDirs)
set(BRIVANE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/brivane)

# Programs and libraries find each other beside themselves.
set(brivane_programs)
foreach(t Brivane brivane-cli update)
  if(TARGET ${t})
    list(APPEND brivane_programs ${t})
    set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endforeach()
install(TARGETS ${brivane_programs} RUNTIME DESTINATION ${BRIVANE_INSTALL_DIR})

foreach(t mp3enlib FoxBurner)
  if(TARGET ${t})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${t} LIBRARY DESTINATION ${BRIVANE_INSTALL_DIR})
    endif()
  endif()
endforeach()

# Every module the build makes: plugin-<name>-<kind>.
get_property(plugin_dirs DIRECTORY ${CMAKE_SOURCE_DIR}/plugins PROPERTY SUBDIRECTORIES)
foreach(dir ${plugin_dirs})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    if(t MATCHES "^plugin-")
      install(TARGETS ${t} LIBRARY DESTINATION ${BRIVANE_INSTALL_DIR}/Plugins)
    endif()
  endforeach()
endforeach()

foreach(link brivane:Brivane brivane-cli:brivane-cli)
  string(REPLACE ":" ";" pair ${link})
  list(GET pair 0 name)
  list(GET pair 1 target)
  if(TARGET ${target})
    install(CODE "
      set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(MAKE_DIRECTORY \"\${bin}\")
      file(RELATIVE_PATH to \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
           \"\${CMAKE_INSTALL_PREFIX}/${BRIVANE_INSTALL_DIR}/${target}\")
      message(STATUS \"Installing: \${bin}/${name} -> \${to}\")
      file(CREATE_LINK \"\${to}\" \"\${bin}/${name}\" SYMBOLIC)")
  endif()
endforeach()

if(TARGET Brivane)
  install(FILES ${CMAKE_SOURCE_DIR}/app/resources/brivane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/app/resources/icons/brivane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()
