# Debian packages with CPack: `cpack -G DEB` in a build folder.
#   telvora-updater: the updater application and updatemanager-cli (component
#     app); its run-time dependencies are read off the binaries by dpkg-shlibdeps.
#   libtelvora-updatemanager-dev: the update-management library's headers,
#     static libraries and CMake package (component dev, cmake/LibraryInstall.cmake);
#     it depends on the -dev packages of the libraries its interface needs.

set(UPDATER_PACKAGE_MAINTAINER "Telvora Updater maintainers <updater@telvora.example>" CACHE STRING
    "Maintainer field of the Debian packages")

# The copyright file and changelog every Debian package carries (a native
# package's changelog is changelog.gz) and the manual pages. They are
# compressed the way Debian's tools do (gzip -9n: no name, no time stamp), so
# that the packages are reproducible.
set(UPDATER_PACKAGE_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(UPDATER_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/packaging)
function(updater_gzip_file source target)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${UPDATER_PACKAGE_STAGE}
    COMMAND gzip -9n -c ${source} > ${target}
    DEPENDS ${source} VERBATIM)
endfunction()
updater_gzip_file(${UPDATER_PACKAGE_DIR}/debian/changelog ${UPDATER_PACKAGE_STAGE}/changelog.gz)
updater_gzip_file(${UPDATER_PACKAGE_DIR}/man/telvora-updater.1 ${UPDATER_PACKAGE_STAGE}/telvora-updater.1.gz)
updater_gzip_file(${UPDATER_PACKAGE_DIR}/man/updatemanager-cli.1 ${UPDATER_PACKAGE_STAGE}/updatemanager-cli.1.gz)
add_custom_target(package_files ALL DEPENDS
  ${UPDATER_PACKAGE_STAGE}/changelog.gz
  ${UPDATER_PACKAGE_STAGE}/telvora-updater.1.gz
  ${UPDATER_PACKAGE_STAGE}/updatemanager-cli.1.gz)

set(UPDATER_APP_DOC share/doc/telvora-updater)
install(FILES ${UPDATER_PACKAGE_DIR}/debian/copyright ${UPDATER_PACKAGE_STAGE}/changelog.gz
        DESTINATION ${UPDATER_APP_DOC} COMPONENT app)
set(UPDATER_DEV_DOC share/doc/libtelvora-updatemanager-dev)
install(FILES ${UPDATER_PACKAGE_DIR}/debian/copyright ${UPDATER_PACKAGE_STAGE}/changelog.gz
        DESTINATION ${UPDATER_DEV_DOC} COMPONENT dev)
install(FILES ${UPDATER_PACKAGE_STAGE}/telvora-updater.1.gz ${UPDATER_PACKAGE_STAGE}/updatemanager-cli.1.gz
        DESTINATION share/man/man1 COMPONENT app)

set(CPACK_PACKAGE_NAME telvora-updater)
set(CPACK_PACKAGE_VENDOR Telvora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${UPDATER_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL app dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${UPDATER_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_APP_PACKAGE_NAME telvora-updater)
set(CPACK_DEBIAN_APP_PACKAGE_SECTION admin)
# The first line is the synopsis; CPack indents the others as Debian wants.
# The last paragraph tells whoever installs the package whether releases must
# be signed (UPDATER_UNSIGNED_BUILD, from cmake/ReleaseKeys.cmake).
if(UPDATER_UNSIGNED_BUILD)
  set(UPDATER_PACKAGE_SIGNING "This is an unsigned build: it accepts releases without a signature,
vouched for only by the checksum in the server's answer.")
else()
  set(UPDATER_PACKAGE_SIGNING "This build accepts only releases signed with the maker's release keys.")
endif()
set(CPACK_COMPONENT_APP_DESCRIPTION "updater for Telvora's desktop products
Started by a product with its SKU, the updater asks the maker's resources
server for the latest release, downloads the installer in the background
(resumable, checked by size and checksums), runs it silently and starts the
product again. updatemanager-cli reports, downloads and installs releases
from a terminal or a script.
.
${UPDATER_PACKAGE_SIGNING}")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtelvora-updatemanager-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# Static libraries only: nothing for dpkg-shlibdeps to read. A program built
# with the package needs the headers and libraries of what the library's
# interface and link line name (cmake/TelvoraUpdateManagerConfig.cmake.in).
set(CPACK_DEBIAN_DEV_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "libboost-dev (>= 1.74), libboost-filesystem-dev (>= 1.74), libboost-log-dev (>= 1.74), libboost-thread-dev (>= 1.74), libpoco-dev (>= 1.11), libssl-dev (>= 3)")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Telvora update-management library (development files)
The library behind the Telvora updater: it finds installed products,
asks the maker's resources server for their latest releases, downloads
installers in the background (resumable, checked by size and checksums,
optionally held to signed releases) and runs them.
.
This package holds the headers, the static libraries and the CMake
package: find_package(TelvoraUpdateManager) and link
Telvora::updatemanager.")
include(CPack)
