# The Authenticode publisher every installer must be signed by, fixed at build
# time, in a library of its own per value (as the release keys): the programs
# link the one made from UPDATER_INSTALLER_PUBLISHER, and the tests link
# programs of theirs to other values.

# A static library `target` holding Telvora::Updater::InstallerPublisher()
# returning `publisher` ("" when none is required).
function(updater_installer_publisher_library target publisher)
  if(publisher MATCHES "[\"\\]")
    message(FATAL_ERROR "UPDATER_INSTALLER_PUBLISHER may hold no double quote or backslash")
  endif()
  add_library(${target} STATIC ${CMAKE_SOURCE_DIR}/settings/InstallerPublisher.cpp)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/settings/include)
  target_compile_definitions(${target} PRIVATE UPDATER_INSTALLER_PUBLISHER="${publisher}")
  target_link_libraries(${target} PRIVATE updater_warnings)
endfunction()
