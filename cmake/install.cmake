# Installation (cmake --install, GNUInstallDirs) and the Debian packages (CPack).
#
# Two packages, each complete in itself, so that either installs alone:
#   imq-server  the application server, its systemd unit and its configuration file
#   imq-client  the desktop host, the screen module and its translations, imq-import
# Each keeps the project libraries its programs link in a private folder of its own (the
# programs find them through an $ORIGIN-relative RUNPATH), so an installed tree, a package and
# a package unpacked anywhere work alike:
#   <prefix>/bin                          imq-host, imq-import, imq-server
#   <prefix>/<libdir>/imq                 the client's libraries
#   <prefix>/<libdir>/imq/plugins         libimq52800.so and its *.qm translations
#   <prefix>/share/imq/translations       the programs' own translations
#   <prefix>/<libdir>/imq-server          the server's libraries
#   <prefix>/share/doc/imq-{client,server} the documentation, examples
#   <prefix>/share/bash-completion/completions  the programs' completion in bash
#   <prefix>/lib/tmpfiles.d/imq-server.conf      the server's state folder
# Under the /usr prefix the server's configuration goes to /etc/imq-server and its unit to
# /lib/systemd/system; under any other prefix both stay inside the prefix.
include(GNUInstallDirs)

set(IMQ_CLIENT_LIBDIR ${CMAKE_INSTALL_LIBDIR}/imq)
set(IMQ_CLIENT_PLUGINDIR ${IMQ_CLIENT_LIBDIR}/plugins)
set(IMQ_SERVER_LIBDIR ${CMAKE_INSTALL_LIBDIR}/imq-server)
set(IMQ_CLIENT_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/imq-client)
set(IMQ_SERVER_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/imq-server)
set(IMQ_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(IMQ_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)

# The programs look for the installed plugin folder next to their executable.
target_compile_definitions(imq_hostapp PUBLIC IMQ_INSTALLED_PLUGIN_DIR="${IMQ_CLIENT_PLUGINDIR}")
target_compile_definitions(imq_hostcore PRIVATE IMQ_INSTALLED_PLUGIN_DIR="${IMQ_CLIENT_PLUGINDIR}")

# The RUNPATH of a file installed in `from` that finds libraries in `to` (both under the prefix).
function(imq_origin_rpath out from to)
  file(RELATIVE_PATH relative /${from} /${to})
  string(REGEX REPLACE "/$" "" relative "${relative}")
  if(relative STREQUAL "")
    set(${out} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${out} "$ORIGIN/${relative}" PARENT_SCOPE)
  endif()
endfunction()

imq_origin_rpath(client_bin_rpath ${CMAKE_INSTALL_BINDIR} ${IMQ_CLIENT_LIBDIR})
imq_origin_rpath(server_bin_rpath ${CMAKE_INSTALL_BINDIR} ${IMQ_SERVER_LIBDIR})
imq_origin_rpath(plugin_rpath ${IMQ_CLIENT_PLUGINDIR} ${IMQ_CLIENT_LIBDIR})
set(client_programs imq-host)
if(TARGET imq-import)
  list(APPEND client_programs imq-import)
endif()
set_target_properties(${client_programs} PROPERTIES INSTALL_RPATH "${client_bin_rpath}")
set_target_properties(imq-server PROPERTIES INSTALL_RPATH "${server_bin_rpath}")
set_target_properties(imq52800 PROPERTIES INSTALL_RPATH "${plugin_rpath}")
# The host libraries find base and each other beside them; base needs none of ours.
set_target_properties(imq_hostcore imq_hostnet imq_hostui PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(imq_base PROPERTIES INSTALL_RPATH "")

# --- the client ---
install(TARGETS ${client_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT client)
install(TARGETS imq_base imq_hostcore imq_hostnet imq_hostui
        LIBRARY DESTINATION ${IMQ_CLIENT_LIBDIR} COMPONENT client NAMELINK_SKIP)
install(TARGETS imq52800 LIBRARY DESTINATION ${IMQ_CLIENT_PLUGINDIR} COMPONENT client
        NAMELINK_SKIP)
# The module's translations are built beside it; however many there are (none is fine), they go
# beside it again. Files kept elsewhere are named in the variable or the global property
# IMQ_MODULE_TRANSLATIONS.
install(DIRECTORY ${IMQ_PLUGIN_DIR}/ DESTINATION ${IMQ_CLIENT_PLUGINDIR} COMPONENT client
        OPTIONAL FILES_MATCHING PATTERN "*.qm")
# The programs' own translations, where they look from their executable (bin/../share/imq).
if(DEFINED IMQ_TRANSLATIONS_DIR)
  install(DIRECTORY ${IMQ_TRANSLATIONS_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/imq/translations
          COMPONENT client OPTIONAL FILES_MATCHING PATTERN "*.qm")
endif()
get_property(module_translations GLOBAL PROPERTY IMQ_MODULE_TRANSLATIONS)
list(APPEND module_translations ${IMQ_MODULE_TRANSLATIONS})
if(module_translations)
  install(FILES ${module_translations} DESTINATION ${IMQ_CLIENT_PLUGINDIR} COMPONENT client)
endif()
install(FILES ${IMQ_PACKAGING_DIR}/imq-host.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT client)
install(FILES ${IMQ_PACKAGING_DIR}/imq-host.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT client)
file(GLOB client_docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${client_docs} DESTINATION ${IMQ_CLIENT_DOCDIR}
        COMPONENT client)
install(FILES ${IMQ_PACKAGING_DIR}/imq-import-daily.service
              ${IMQ_PACKAGING_DIR}/imq-import-daily.timer
        DESTINATION ${IMQ_CLIENT_DOCDIR}/examples COMPONENT client)
install(PROGRAMS ${IMQ_PACKAGING_DIR}/imq-daily-import
        DESTINATION ${IMQ_CLIENT_DOCDIR}/examples COMPONENT client)

# Manual pages with the version and the date of the build (SOURCE_DATE_EPOCH when set, for a
# reproducible one), compressed as Debian wants them.
string(TIMESTAMP IMQ_MAN_DATE "%Y-%m-%d" UTC)
function(imq_install_man_page program component)
  set(source ${IMQ_PACKAGING_BINARY_DIR}/man/${program}.1)
  set(page ${source}.gz)
  configure_file(${IMQ_PACKAGING_DIR}/man/${program}.1.in ${source} @ONLY)
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${page} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${source}")
  endif()
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
foreach(program ${client_programs})
  imq_install_man_page(${program} client)
endforeach()

# lintian's overrides, each with the reason it does not apply.
install(FILES ${IMQ_PACKAGING_DIR}/lintian/imq-client
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT client)
# Completion of the options (from each program's --help) and of their values in bash.
set(IMQ_COMPLETIONDIR ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
install(FILES ${IMQ_PACKAGING_DIR}/completion/imq-host DESTINATION ${IMQ_COMPLETIONDIR}
        COMPONENT client)
if(TARGET imq-import)
  install(FILES ${IMQ_PACKAGING_DIR}/completion/imq-import DESTINATION ${IMQ_COMPLETIONDIR}
          COMPONENT client)
endif()

# --- the server ---
install(TARGETS imq-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
install(TARGETS imq_base LIBRARY DESTINATION ${IMQ_SERVER_LIBDIR} COMPONENT server
        NAMELINK_SKIP)
set(server_docs ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/protocol.md)
if(EXISTS ${CMAKE_SOURCE_DIR}/docs/store.md)
  list(APPEND server_docs ${CMAKE_SOURCE_DIR}/docs/store.md)
endif()
install(FILES ${server_docs} DESTINATION ${IMQ_SERVER_DOCDIR} COMPONENT server)
imq_install_man_page(imq-server server)
install(FILES ${IMQ_PACKAGING_DIR}/lintian/imq-server
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT server)
install(FILES ${IMQ_PACKAGING_DIR}/completion/imq-server DESTINATION ${IMQ_COMPLETIONDIR}
        COMPONENT server)
# The state folder, made by systemd-tmpfiles from the package's postinst (and at boot).
install(FILES ${IMQ_PACKAGING_DIR}/imq-server.tmpfiles DESTINATION lib/tmpfiles.d
        RENAME imq-server.conf COMPONENT server)
# The configuration file and the unit go where the system looks for them, decided at install
# time from the prefix installed to (see packaging/serversystemfiles.cmake.in).
configure_file(${IMQ_PACKAGING_DIR}/serversystemfiles.cmake.in
               ${IMQ_PACKAGING_BINARY_DIR}/serversystemfiles.cmake @ONLY)
install(SCRIPT ${IMQ_PACKAGING_BINARY_DIR}/serversystemfiles.cmake COMPONENT server)

include(${IMQ_PACKAGING_DIR}/debian.cmake)
