# Warnings for our own code, as one interface target that each of our targets
# links privately; third-party headers come in as system headers. CI builds with
# UPDATER_WERROR=ON, so that a new warning fails the build. UPDATER_WARNINGS
# holds the same flags for sources that share a target with third-party code
# (the JUCE modules compiled into the application).
option(UPDATER_WERROR "Treat warnings in our own code as errors" OFF)
set(UPDATER_WARNINGS -Wall -Wextra)
if(UPDATER_WERROR)
  list(APPEND UPDATER_WARNINGS -Werror)
endif()
add_library(updater_warnings INTERFACE)
target_compile_options(updater_warnings INTERFACE ${UPDATER_WARNINGS})
