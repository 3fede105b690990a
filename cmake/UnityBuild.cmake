# Unity builds: each target of the tree compiles its sources in batches, one
# translation unit per batch, so that the heavy headers they share (Boost,
# POCO, OpenSSL, GoogleTest) are read once per batch instead of once per file.
# The JUCE targets leave it off: each of the toolkit's modules is a unity
# source already. A file that cannot share a batch sets the source property
# SKIP_UNITY_BUILD_INCLUSION.
option(UPDATER_UNITY_BUILD "Compile the tree's own sources in batches (unity build)" ON)
set(UPDATER_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of the unity build")
set(CMAKE_UNITY_BUILD ${UPDATER_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${UPDATER_UNITY_BATCH_SIZE})
if(UPDATER_UNITY_BUILD)
  # A test's fixture in an unnamed namespace is private to its file; in a
  # batch that file is included, and GCC then takes the TEST_F classes derived
  # from it for types of a header that leak an internal base.
  target_compile_options(updater_warnings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()
