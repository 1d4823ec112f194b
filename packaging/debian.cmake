# CPack: the Debian packages imq-server and imq-client, built in the build folder by
#   cpack -G DEB        (into <build>/packages; scripts/package-check.sh builds and checks them)
# Versions come from the project's, dependencies from dpkg-shlibdeps.

set(IMQ_PACKAGE_MAINTAINER "IMQ maintainers <maintainers@imq.example.org>"
    CACHE STRING "The Maintainer field of the Debian packages")

# Every package's doc folder holds its copyright and its changelog.
string(TIMESTAMP imq_package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(package imq-client imq-server)
  set(IMQ_PACKAGE ${package})
  set(dir ${IMQ_PACKAGING_BINARY_DIR}/${package})
  configure_file(${IMQ_PACKAGING_DIR}/debian/copyright ${dir}/copyright COPYONLY)
  configure_file(${IMQ_PACKAGING_DIR}/debian/changelog.in ${dir}/changelog @ONLY)
  execute_process(COMMAND gzip -9 -n -c ${dir}/changelog OUTPUT_FILE ${dir}/changelog.gz
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${dir}/changelog")
  endif()
endforeach()
install(FILES ${IMQ_PACKAGING_BINARY_DIR}/imq-client/copyright
              ${IMQ_PACKAGING_BINARY_DIR}/imq-client/changelog.gz
        DESTINATION ${IMQ_CLIENT_DOCDIR} COMPONENT client)
install(FILES ${IMQ_PACKAGING_BINARY_DIR}/imq-server/copyright
              ${IMQ_PACKAGING_BINARY_DIR}/imq-server/changelog.gz
        DESTINATION ${IMQ_SERVER_DOCDIR} COMPONENT server)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME imq)
set(CPACK_PACKAGE_VENDOR "IMQ")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${IMQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Only ours: install rules without a component (none today) stay out of the packages.
set(CPACK_COMPONENTS_ALL client server)
# The server's files in /etc and /lib are installed through DESTDIR under the /usr prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${IMQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME imq-client)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION misc)
# Qt's own texts, the layout's font metrics, and the certificates a TLS server is checked against.
set(CPACK_DEBIAN_CLIENT_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-liberation2, ca-certificates")
set(CPACK_COMPONENT_CLIENT_DESCRIPTION
    "quotes import screen of the IMQ desktop (host, module, imq-import)
The desktop host imq-host with the import screen IMQ52800, which imports the
stock exchange's historical quotes file (COTAHIST) into an imq-server store,
its translations, and imq-import, the same import on the command line (for a
daily run from a systemd timer: see the examples).")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME imq-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
# The maintainer scripts add the service's user and register the unit.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "application server of the IMQ quotes import
imq-server offers the quotes import's server object to the IMQ desktop and to
imq-import over TCP, and stores the quotes in SQLite or PostgreSQL. It runs
as the systemd service imq-server (user imq, store in /var/lib/imq-server),
configured in /etc/imq-server/imq-server.conf; it listens on the loopback
address unless told otherwise.")
configure_file(${IMQ_PACKAGING_DIR}/debian/conffiles ${IMQ_PACKAGING_BINARY_DIR}/debian/conffiles
               COPYONLY)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${IMQ_PACKAGING_DIR}/debian/postinst
    ${IMQ_PACKAGING_DIR}/debian/prerm
    ${IMQ_PACKAGING_DIR}/debian/postrm
    ${IMQ_PACKAGING_BINARY_DIR}/debian/conffiles)

include(CPack)
