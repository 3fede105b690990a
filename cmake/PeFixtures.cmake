# Builds the PE fixtures of the version-resource tests from their .rc files
# with mingw-w64's windres and ld, so that no binary is kept in the tree and
# both builds read the very same kind of file. Also makes the "folder" fixture.
# Creates the target `pe_fixtures`.
function(updater_pe_fixtures rc_dir out_dir windres linker)
  file(GLOB rc_files CONFIGURE_DEPENDS ${rc_dir}/*.rc)
  set(outputs ${out_dir}/folder)
  add_custom_command(OUTPUT ${out_dir}/folder
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}/folder)
  foreach(rc ${rc_files})
    get_filename_component(name ${rc} NAME_WE)
    add_custom_command(
      OUTPUT ${out_dir}/${name}.exe
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${windres} ${rc} -O coff -o ${out_dir}/${name}.res.o
      COMMAND ${linker} --subsystem windows -e 0 ${out_dir}/${name}.res.o -o ${out_dir}/${name}.exe
      DEPENDS ${rc}
      VERBATIM)
    list(APPEND outputs ${out_dir}/${name}.exe)
  endforeach()
  add_custom_target(pe_fixtures ALL DEPENDS ${outputs})
endfunction()
