# SPDX-License-Identifier: GPL-2.0-or-later
# Build helpers shared by every folder.

# The documentation folder is named after the package, brivane, not after
# the project; set before any folder includes GNUInstallDirs, which keeps an
# empty cache entry for its own default.
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR share/doc/brivane CACHE PATH "Documentation (share/doc/brivane)" FORCE)
endif()

# Adds every C and C++ source of the calling folder to the engine library.
function(brivane_engine_sources)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(ARGN)
    list(FILTER srcs EXCLUDE REGEX "${ARGN}")
  endif()
  target_sources(brivane-engine PRIVATE ${srcs})
endfunction()

# brivane_add_plugin(NAME null KIND mism SOURCES a.cpp b.cpp) builds Plugins/null.mism.plugin.
# Only the entry points marked visible are exported.
function(brivane_add_plugin)
  cmake_parse_arguments(P "" "NAME;KIND" "SOURCES;LIBS" ${ARGN})
  set(target plugin-${P_NAME}-${P_KIND})
  add_library(${target} MODULE ${P_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${P_NAME} SUFFIX ".${P_KIND}.plugin"
    LIBRARY_OUTPUT_DIRECTORY ${BRIVANE_PLUGIN_DIR}
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  # Catch a missing library at link time rather than at load time.
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  if(P_LIBS)
    target_link_libraries(${target} PRIVATE ${P_LIBS})
  endif()
endfunction()

# Tests never see the real user's settings or runtime folder: they get
# folders of their own under the build tree.
set(BRIVANE_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
file(MAKE_DIRECTORY ${BRIVANE_TEST_HOME}/config)
file(MAKE_DIRECTORY ${BRIVANE_TEST_HOME}/data)
file(MAKE_DIRECTORY ${BRIVANE_TEST_HOME}/runtime)
file(CHMOD ${BRIVANE_TEST_HOME}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(BRIVANE_TEST_ENVIRONMENT
  "XDG_CONFIG_HOME=${BRIVANE_TEST_HOME}/config\\;XDG_DATA_HOME=${BRIVANE_TEST_HOME}/data\\;XDG_RUNTIME_DIR=${BRIVANE_TEST_HOME}/runtime")

# One GoogleTest program per *Test.cpp of a folder; the folder's other .cpp files
# are helpers linked into each of them.
function(brivane_add_gtests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*Test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER helpers EXCLUDE REGEX "Test\\.cpp$")
  get_filename_component(group ${dir} NAME)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target test-${group}-${name})
    add_executable(${target} ${src} ${helpers})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${target} PRIVATE brivane-engine brivane-testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      TEST_PREFIX "${group}/" PROPERTIES LABELS ${group} ENVIRONMENT "${BRIVANE_TEST_ENVIRONMENT}")
  endforeach()
endfunction()

# clang links its sanitizer and libFuzzer runtimes into programs only: shared
# objects built with them keep those symbols open, to be bound to the
# program's copy at load time. Drops --no-undefined from every shared object
# under dir (call at the end of the top-level file).
function(brivane_allow_runtime_symbols_in_shared_objects dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      get_target_property(opts ${t} LINK_OPTIONS)
      if(opts)
        list(REMOVE_ITEM opts -Wl,--no-undefined)
        set_target_properties(${t} PROPERTIES LINK_OPTIONS "${opts}")
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    brivane_allow_runtime_symbols_in_shared_objects(${sub})
  endforeach()
endfunction()
