# SPDX-License-Identifier: GPL-2.0-or-later
# cmake --install: the two programs a user starts go to PREFIX/bin (the one
# with windows as "brivane"), everything they load or start (the modules in
# Plugins/, the encoder and burner libraries, the updater) to
# PREFIX/lib/brivane/, where the programs look for it from their own
# location. A bare "update" never lands in bin/. The desktop file, icons,
# AppStream data, man pages, completion and copyright go to PREFIX/share.
include(GNUInstallDirs)
# Not CMAKE_INSTALL_LIBDIR: the folder is the programs' own, found from
# bin/../lib/brivane whatever the architecture's library folder is called.
set(BRIVANE_INSTALL_DIR lib/brivane)

foreach(t Brivane brivane-cli)
  if(TARGET ${t})
    # The program with windows links the burner library of lib/brivane/.
    if(t STREQUAL "Brivane")
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN/../${BRIVANE_INSTALL_DIR}")
    else()
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "")
    endif()
    install(TARGETS ${t} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET Brivane)
  # Users type lower case; the build folder keeps the name the tests and
  # the Makefile use.
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Renaming: \${bin}/Brivane -> brivane\")
    file(RENAME \"\${bin}/Brivane\" \"\${bin}/brivane\")")
endif()
if(TARGET update)
  set_target_properties(update PROPERTIES INSTALL_RPATH "")
  install(TARGETS update RUNTIME DESTINATION ${BRIVANE_INSTALL_DIR})
endif()

foreach(t mp3enlib FoxBurner)
  if(TARGET ${t})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${t} PROPERTIES INSTALL_RPATH "")
      # Loaded by path or through the program's run path, never by other
      # programs: not executable, as the policy for such objects asks.
      install(TARGETS ${t} LIBRARY DESTINATION ${BRIVANE_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endif()
endforeach()

# Every module the build makes: plugin-<name>-<kind>.
get_property(plugin_dirs DIRECTORY ${CMAKE_SOURCE_DIR}/plugins PROPERTY SUBDIRECTORIES)
foreach(dir ${plugin_dirs})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    if(t MATCHES "^plugin-")
      install(TARGETS ${t} LIBRARY DESTINATION ${BRIVANE_INSTALL_DIR}/Plugins
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
endforeach()

if(TARGET Brivane)
  # The user's guide, where Help looks for it from the installed program.
  set(guide_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/brivane/guide)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/doc/guide/ DESTINATION ${guide_dir})
  file(RELATIVE_PATH guide_from_program ${CMAKE_INSTALL_PREFIX}/${BRIVANE_INSTALL_DIR}
       ${CMAKE_INSTALL_PREFIX}/${guide_dir})
  target_compile_definitions(brivane-gui PRIVATE BRIVANE_GUIDE_FROM_PROGRAM="${guide_from_program}")
  install(FILES ${CMAKE_SOURCE_DIR}/app/resources/brivane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/app/resources/icons/brivane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/CMakeLists.txt)
  add_subdirectory(${CMAKE_SOURCE_DIR}/packaging ${CMAKE_BINARY_DIR}/packaging)
endif()
