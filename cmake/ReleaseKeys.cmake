# The trusted Ed25519 public keys of signed releases, fixed at build time.
# UPDATER_RELEASE_KEYS holds zero or more keys, each the base64 of the key's 32
# raw bytes (docs/release-signing.md), separated by ";". They are written into
# a generated header for the application and the command line; they never come
# from the environment.

# Sets `result` to TRUE for an unsigned build and FALSE for a signed one. A
# build without keys would take any release its server announces, so it must be
# asked for with UPDATER_ALLOW_UNSIGNED; without either, configuring fails.
# Keys win over UPDATER_ALLOW_UNSIGNED: the build is then signed.
function(updater_release_keys_check result)
  set(count 0)
  foreach(key IN LISTS UPDATER_RELEASE_KEYS)
    string(STRIP "${key}" key)
    if(NOT key STREQUAL "")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    if(UPDATER_ALLOW_UNSIGNED)
      message(STATUS "UPDATER_ALLOW_UNSIGNED is ignored: ${count} release key(s) given, the build is signed")
    endif()
    set(${result} FALSE PARENT_SCOPE)
  elseif(UPDATER_ALLOW_UNSIGNED)
    message(STATUS "Unsigned build (UPDATER_ALLOW_UNSIGNED): releases are accepted without a signature")
    set(${result} TRUE PARENT_SCOPE)
  else()
    message(FATAL_ERROR "No release keys given. Either give the maker's public keys, "
                        "-DUPDATER_RELEASE_KEYS=<base64 key>[;<base64 key>...] (docs/release-signing.md), "
                        "or build one that accepts unsigned releases on purpose with -DUPDATER_ALLOW_UNSIGNED=ON.")
  endif()
endfunction()

function(updater_release_keys_header output)
  set(initialisers "")
  set(position 0)
  foreach(key IN LISTS UPDATER_RELEASE_KEYS)
    string(STRIP "${key}" key)
    if(key STREQUAL "")
      continue()
    endif()
    math(EXPR position "${position} + 1")
    # 43 characters and one "=": the canonical base64 of 32 bytes (the last
    # character before the padding carries two zero bits).
    if(NOT key MATCHES "^[A-Za-z0-9+/][A-Za-z0-9+/][A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
      message(FATAL_ERROR "UPDATER_RELEASE_KEYS: key ${position} is not the base64 of a 32-byte Ed25519 public key")
    endif()
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 44)
      message(FATAL_ERROR "UPDATER_RELEASE_KEYS: key ${position} is not the base64 of a 32-byte Ed25519 public key")
    endif()
    string(APPEND initialisers "    \"${key}\",\n")
  endforeach()
  set(UPDATER_RELEASE_KEY_INITIALISERS "${initialisers}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/BuiltInReleaseKeys.inc.in ${output} @ONLY)
endfunction()

# A static library `target` holding Telvora::Updater::BuiltInReleaseKeys() with
# the keys `keys` (";"-separated, as UPDATER_RELEASE_KEYS). The application and
# the command line link the one made from UPDATER_RELEASE_KEYS; the tests link
# their own builds of them to one made from a key of theirs.
function(updater_release_keys_library target keys)
  set(UPDATER_RELEASE_KEYS "${keys}")
  set(generated ${CMAKE_BINARY_DIR}/generated/${target})
  updater_release_keys_header(${generated}/settings/BuiltInReleaseKeys.inc)
  add_library(${target} STATIC ${CMAKE_SOURCE_DIR}/settings/ReleaseKeys.cpp)
  target_include_directories(${target} PRIVATE ${generated})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/settings/include)
  target_link_libraries(${target} PRIVATE updater_warnings)
endfunction()
