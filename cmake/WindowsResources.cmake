# The resources of the Windows programs, made from the templates in windows/:
# one application manifest for all of them (app.manifest.in), and for the
# shipped programs a version resource with the project's version (version.rc.in).
# Needs the RC language (mingw-w64's windres).
set(UPDATER_WINDOWS_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/../windows)

# Writes the manifest for `target` into the current build folder and sets
# `out_var` to its path. WINDOW adds the settings of a program with a window:
# per-monitor DPI awareness, v2 where the system knows it (Windows 10 1703),
# else per monitor (dpiAwareness from 1607, dpiAware before); without it the
# system stretches the window as a bitmap on a scaled monitor.
function(updater_windows_manifest_file target out_var)
  cmake_parse_arguments(PARSE_ARGV 2 arg "WINDOW" "" "")
  set(UPDATER_MANIFEST_WINDOW_SETTINGS "")
  if(arg_WINDOW)
    string(CONCAT UPDATER_MANIFEST_WINDOW_SETTINGS
      "\n      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"
      "\n      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, PerMonitor</dpiAwareness>")
  endif()
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}.manifest)
  configure_file(${UPDATER_WINDOWS_TEMPLATES}/app.manifest.in ${manifest} @ONLY)
  set(${out_var} ${manifest} PARENT_SCOPE)
endfunction()

# The manifest alone, for test programs: they then see the system's version
# as the shipped programs do.
function(updater_windows_manifest target)
  updater_windows_manifest_file(${target} UPDATER_MANIFEST_FILE ${ARGN})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}-manifest.rc)
  configure_file(${UPDATER_WINDOWS_TEMPLATES}/manifest.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # windres reads the manifest while compiling the .rc: a changed one is compiled again.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${UPDATER_MANIFEST_FILE})
endfunction()

# The manifest and a version resource: PRODUCT_NAME and DESCRIPTION name the
# program, the file name is the target's; WINDOW as above.
function(updater_windows_program_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WINDOW" "PRODUCT_NAME;DESCRIPTION" "")
  set(window)
  if(arg_WINDOW)
    set(window WINDOW)
  endif()
  updater_windows_manifest_file(${target} UPDATER_MANIFEST_FILE ${window})
  get_target_property(UPDATER_RC_INTERNAL_NAME ${target} OUTPUT_NAME)
  if(NOT UPDATER_RC_INTERNAL_NAME)
    set(UPDATER_RC_INTERNAL_NAME ${target})
  endif()
  set(UPDATER_RC_FILE_NAME ${UPDATER_RC_INTERNAL_NAME}${CMAKE_EXECUTABLE_SUFFIX})
  set(UPDATER_RC_PRODUCT_NAME ${arg_PRODUCT_NAME})
  set(UPDATER_RC_DESCRIPTION ${arg_DESCRIPTION})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}-version.rc)
  configure_file(${UPDATER_WINDOWS_TEMPLATES}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${UPDATER_MANIFEST_FILE})
endfunction()
