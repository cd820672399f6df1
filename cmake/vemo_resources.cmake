# vemo_copy_resources(<target> [<folder>])
#
# Copies a resources folder next to the executable <target> at build time, as
# <dir of the executable>/resources, where ui::Bundle::mainBundle() looks for it first. A changed,
# added or removed resource file is copied again on the next build.
#
# Without <folder>: the application's resources/ of the source tree; `cmake --install` puts the
# executable in <prefix>/bin and the resources in <prefix>/share/vemo/resources, and the target is
# compiled with VEMO_INSTALLED_RESOURCES, that folder from the executable's ("../share/...").
# With <folder> (a test program's own resources): the executable is built in a directory of its
# own, <current binary dir>/<target>_app/, so that no other program's resources/ meets it there.
function(vemo_copy_resources target)
  if(ARGC GREATER 1)
    get_filename_component(source "${ARGV1}" ABSOLUTE)
    set_target_properties(${target} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/${target}_app")
  else()
    set(source "${PROJECT_SOURCE_DIR}/resources")
    set(binaries bin)
    set(resources share/vemo/resources)
    install(TARGETS ${target} RUNTIME DESTINATION ${binaries})
    get_property(installed GLOBAL PROPERTY VEMO_RESOURCES_INSTALLED)
    if(NOT installed)
      set_property(GLOBAL PROPERTY VEMO_RESOURCES_INSTALLED TRUE)
      install(DIRECTORY "${source}/" DESTINATION ${resources})
    endif()
    file(RELATIVE_PATH installedFromBinaries "/prefix/${binaries}" "/prefix/${resources}")
    target_compile_definitions(${target} PRIVATE
                               VEMO_INSTALLED_RESOURCES="${installedFromBinaries}")
  endif()
  get_target_property(directory ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT directory)
    set(directory "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  set(destination "${directory}/resources")

  # One copy per destination: executables that share a directory share its resources.
  string(MAKE_C_IDENTIFIER "${destination}" key)
  get_property(claimed GLOBAL PROPERTY VEMO_RESOURCES_${key})
  if(claimed AND NOT claimed STREQUAL source)
    message(FATAL_ERROR "vemo_copy_resources(${target}): ${destination} already holds ${claimed}")
  endif()
  if(NOT claimed)
    set_property(GLOBAL PROPERTY VEMO_RESOURCES_${key} "${source}")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${source}/*")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${key}.stamp")
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND ${CMAKE_COMMAND} -E rm -rf "${destination}"
      COMMAND ${CMAKE_COMMAND} -E copy_directory "${source}" "${destination}"
      COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
      DEPENDS ${files}
      COMMENT "Copying ${source} to ${destination}"
      VERBATIM)
    add_custom_target(resources_${key} DEPENDS "${stamp}")
    set_property(GLOBAL PROPERTY VEMO_RESOURCES_TARGET_${key} resources_${key})
  endif()
  get_property(copy GLOBAL PROPERTY VEMO_RESOURCES_TARGET_${key})
  add_dependencies(${target} ${copy})
endfunction()
