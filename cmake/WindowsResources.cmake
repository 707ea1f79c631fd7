# Gives a Windows executable what Windows users expect of one: a version
# resource (the file's properties show its description and the project's
# version) and the application manifest MANIFEST, a file beside the target's
# CMakeLists.txt.
function(add_windows_resources target description manifest)
  get_target_property(output_name ${target} OUTPUT_NAME)
  set(file_name "${output_name}.exe")
  set(manifest "${CMAKE_CURRENT_SOURCE_DIR}/${manifest}")
  set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}-win32.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/resources-win32.rc.in" "${rc_file}" @ONLY)
  target_sources(${target} PRIVATE "${rc_file}")
  set_source_files_properties("${rc_file}" PROPERTIES OBJECT_DEPENDS "${manifest}")
endfunction()
