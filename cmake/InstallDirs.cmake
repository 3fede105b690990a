# Where `cmake --install` and the Debian packages put things. On a Debian
# system the libraries and their CMake package go to the multiarch folder
# (lib/x86_64-linux-gnu), as Debian's own -dev packages have them, unless the
# builder chose CMAKE_INSTALL_LIBDIR.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
# The library's headers keep their relative names ("UpdateManager.h",
# "common/EventSource.h") below one folder of their own, which users of the
# installed library get as include path.
set(UPDATER_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/telvora-updatemanager)
set(UPDATER_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/TelvoraUpdateManager)
