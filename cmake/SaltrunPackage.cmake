# The Debian package: everything the install rules put under /usr, built with
# `cpack -G DEB` in a build folder configured with Debian's layout for games
# (scripts/package does both). Its
# dependencies come from dpkg-shlibdeps, which also resolves the program
# folder's own libraries through their $ORIGIN run path.
# The maintainer (SALTRUN_PACKAGE_CONTACT) is set with the package documents
# in assets/package/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME saltrun)
set(CPACK_PACKAGE_VENDOR Velmo)
set(CPACK_PACKAGE_CONTACT "${SALTRUN_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three-reel slot machine")
set(CPACK_PACKAGE_DESCRIPTION "A three-reel slot machine made for a small touch screen: bet one to three
coins of $0.25 to $5, spin once or up to 100 times in a row, and keep the
statistics across runs. It checks the game server for newer builds.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The game loads libcurl only when an update check wakes the data link, so
# the library scan cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
# saltrun-server links libhiredis (found by dpkg-shlibdeps); the Redis server
# and the balancer of a cluster may run on other machines.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "redis-server, haproxy")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/assets/package/control/conffiles
  ${PROJECT_BINARY_DIR}/assets/package/control/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(SALTRUN_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SALTRUN_HOMEPAGE}")
endif()
include(CPack)

# Installed programs that load libTransport.so find it in the program
# folder: the game lies beside it, saltrun-probe in the command folder.
file(RELATIVE_PATH probe_to_programs /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${SALTRUN_PROGRAM_DIR})
set_target_properties(saltrun PROPERTIES INSTALL_RPATH "$ORIGIN")
set_target_properties(saltrun-probe PROPERTIES INSTALL_RPATH "$ORIGIN/${probe_to_programs}")
