# The update-management library for other projects, as the install component
# "dev": its public headers, the static libraries and a CMake package, so that
# a project does
#
#     find_package(TelvoraUpdateManager 1.0 REQUIRED)
#     target_link_libraries(app PRIVATE Telvora::updatemanager)
#
# The application's own install rules use the component "app".
include(CMakePackageConfigHelpers)

install(TARGETS common updatemanager EXPORT TelvoraUpdateManagerTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# The facade and its value types, and the listener interface they use: the
# whole of what a program includes. Everything else stays inside the library.
install(FILES
        ${CMAKE_SOURCE_DIR}/updatemanager/include/ProductDescription.h
        ${CMAKE_SOURCE_DIR}/updatemanager/include/ProductSnapshot.h
        ${CMAKE_SOURCE_DIR}/updatemanager/include/ProductStatus.h
        ${CMAKE_SOURCE_DIR}/updatemanager/include/ReleaseCheck.h
        ${CMAKE_SOURCE_DIR}/updatemanager/include/SlowDownloadLimit.h
        ${CMAKE_SOURCE_DIR}/updatemanager/include/UpdateEvents.h
        ${CMAKE_SOURCE_DIR}/updatemanager/include/UpdateManager.h
        ${CMAKE_SOURCE_DIR}/updatemanager/include/VersionNumber.h
        DESTINATION ${UPDATER_INSTALL_INCLUDEDIR} COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/common/include/common/EventSource.h
        DESTINATION ${UPDATER_INSTALL_INCLUDEDIR}/common COMPONENT dev)

install(EXPORT TelvoraUpdateManagerTargets NAMESPACE Telvora::
        DESTINATION ${UPDATER_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/TelvoraUpdateManagerConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/TelvoraUpdateManagerConfig.cmake
                              INSTALL_DESTINATION ${UPDATER_INSTALL_CMAKEDIR})
# 1.x releases keep the interface of 1.0.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TelvoraUpdateManagerConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TelvoraUpdateManagerConfig.cmake
              ${CMAKE_BINARY_DIR}/TelvoraUpdateManagerConfigVersion.cmake
        DESTINATION ${UPDATER_INSTALL_CMAKEDIR} COMPONENT dev)
