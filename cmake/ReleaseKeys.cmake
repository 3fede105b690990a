# The trusted Ed25519 public keys of signed releases, fixed at build time.
# UPDATER_RELEASE_KEYS holds zero or more keys, each the base64 of the key's 32
# raw bytes (docs/release-signing.md), separated by ";". UPDATER_ROOT_KEYS holds
# the maker's root keys in the same form, which vouch for release keys through
# the keys document, and UPDATER_ROOT_THRESHOLD how many of them must sign it.
# They are written into generated headers for the application and the command
# line; they never come from the environment.

# Sets `result` to TRUE for an unsigned build and FALSE for a signed one. A
# build without keys would take any release its server announces, so it must be
# asked for with UPDATER_ALLOW_UNSIGNED; without either, configuring fails.
# Keys win over UPDATER_ALLOW_UNSIGNED: the build is then signed.
function(updater_release_keys_check result)
  set(count 0)
  foreach(key IN LISTS UPDATER_RELEASE_KEYS UPDATER_ROOT_KEYS)
    string(STRIP "${key}" key)
    if(NOT key STREQUAL "")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(count GREATER 0)
    if(UPDATER_ALLOW_UNSIGNED)
      message(STATUS "UPDATER_ALLOW_UNSIGNED is ignored: ${count} release or root key(s) given, the build is signed")
    endif()
    set(${result} FALSE PARENT_SCOPE)
  elseif(UPDATER_ALLOW_UNSIGNED)
    message(STATUS "Unsigned build (UPDATER_ALLOW_UNSIGNED): releases are accepted without a signature")
    set(${result} TRUE PARENT_SCOPE)
  else()
    message(FATAL_ERROR "No release keys given. Either give the maker's public keys, "
                        "-DUPDATER_RELEASE_KEYS=<base64 key>[;<base64 key>...] or "
                        "-DUPDATER_ROOT_KEYS=<base64 key>[;<base64 key>...] (docs/release-signing.md), "
                        "or build one that accepts unsigned releases on purpose with -DUPDATER_ALLOW_UNSIGNED=ON.")
  endif()
endfunction()

# The initialisers of the keys in `keys` (";"-separated) into `out`, one
# quoted string per line; `setting` names the list in messages.
function(updater_key_initialisers out setting keys)
  set(initialisers "")
  set(seen "")
  set(position 0)
  foreach(key IN LISTS keys)
    string(STRIP "${key}" key)
    if(key STREQUAL "")
      continue()
    endif()
    math(EXPR position "${position} + 1")
    # 43 characters and one "=": the canonical base64 of 32 bytes (the last
    # character before the padding carries two zero bits).
    if(NOT key MATCHES "^[A-Za-z0-9+/][A-Za-z0-9+/][A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
      message(FATAL_ERROR "${setting}: key ${position} is not the base64 of a 32-byte Ed25519 public key")
    endif()
    string(LENGTH "${key}" length)
    if(NOT length EQUAL 44)
      message(FATAL_ERROR "${setting}: key ${position} is not the base64 of a 32-byte Ed25519 public key")
    endif()
    # The canonical base64 checked above is one text per key: equal texts
    # are the same 32 bytes.
    list(FIND seen "${key}" earlier)
    if(NOT earlier EQUAL -1)
      math(EXPR earlier "${earlier} + 1")
      message(FATAL_ERROR "${setting}: key ${position} is key ${earlier} again; each key may be given once")
    endif()
    list(APPEND seen "${key}")
    string(APPEND initialisers "    \"${key}\",\n")
  endforeach()
  set(${out} "${initialisers}" PARENT_SCOPE)
  set(${out}_COUNT ${position} PARENT_SCOPE)
endfunction()

function(updater_release_keys_header output)
  updater_key_initialisers(UPDATER_RELEASE_KEY_INITIALISERS UPDATER_RELEASE_KEYS "${UPDATER_RELEASE_KEYS}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/BuiltInReleaseKeys.inc.in ${output} @ONLY)
endfunction()

# The root keys and their threshold: a threshold from 1 to the number of root
# keys (1 when no root key is given).
function(updater_root_keys_header output) # `output`: the folder of the two files
  updater_key_initialisers(UPDATER_ROOT_KEY_INITIALISERS UPDATER_ROOT_KEYS "${UPDATER_ROOT_KEYS}")
  set(threshold "${UPDATER_ROOT_THRESHOLD}")
  if(threshold STREQUAL "")
    set(threshold 1)
  endif()
  if(NOT threshold MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "UPDATER_ROOT_THRESHOLD: ${threshold} is not a whole number from 1")
  endif()
  if(UPDATER_ROOT_KEY_INITIALISERS_COUNT GREATER 0 AND threshold GREATER UPDATER_ROOT_KEY_INITIALISERS_COUNT)
    message(FATAL_ERROR "UPDATER_ROOT_THRESHOLD: ${threshold} is more than the "
                        "${UPDATER_ROOT_KEY_INITIALISERS_COUNT} root key(s) given")
  endif()
  set(UPDATER_ROOT_THRESHOLD_VALUE ${threshold})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/BuiltInRootKeys.inc.in ${output}/BuiltInRootKeys.inc @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/BuiltInRootThreshold.inc.in ${output}/BuiltInRootThreshold.inc @ONLY)
endfunction()

# A static library `target` holding Telvora::Updater::BuiltInReleaseKeys() with
# the keys `keys` (";"-separated, as UPDATER_RELEASE_KEYS), and
# BuiltInRootKeys() / BuiltInRootThreshold() with ROOT_KEYS and ROOT_THRESHOLD
# (none and 1 unless given). The application and the command line link the one
# made from the build's settings; the tests link their own builds of them to
# ones made from keys of theirs.
function(updater_release_keys_library target keys)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ROOT_THRESHOLD" "ROOT_KEYS")
  set(UPDATER_RELEASE_KEYS "${keys}")
  # PARSE_ARGV keeps each argument whole: a ";"-separated list given as one
  # argument comes back with its separators escaped.
  string(REPLACE "\\;" ";" root_keys "${arg_ROOT_KEYS}")
  set(UPDATER_ROOT_KEYS "${root_keys}")
  set(UPDATER_ROOT_THRESHOLD "${arg_ROOT_THRESHOLD}")
  set(generated ${CMAKE_BINARY_DIR}/generated/${target})
  updater_release_keys_header(${generated}/settings/BuiltInReleaseKeys.inc)
  updater_root_keys_header(${generated}/settings)
  add_library(${target} STATIC ${CMAKE_SOURCE_DIR}/settings/ReleaseKeys.cpp)
  target_include_directories(${target} PRIVATE ${generated})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/settings/include)
  target_link_libraries(${target} PRIVATE updater_warnings)
endfunction()
