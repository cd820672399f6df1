# How the build keeps the layering: a file can include only the headers of its own library and of
# the libraries its target links (directly or through them). Anything else does not compile.
#
# vemo_headers(<target> <name>)
#
#   Makes the headers of the calling folder reachable as "<name>/<header>" for <target> and for
#   whatever links it, and in no other way: <target> gets an include root of its own in the build
#   tree that holds one link, <name>, to this folder. No target has the source tree on its include
#   path (vemo_check_include_roots), so a header of a library that a target does not link is not
#   found: "fatal error: <name>/<header>: No such file or directory".
function(vemo_headers target name)
  set(root "${PROJECT_BINARY_DIR}/include/${target}")
  get_filename_component(parent "${root}/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${root}/${name}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# vemo_check_include_roots()
#
#   Called last: fails the configuration if any target puts a folder of the source tree on its
#   include path, which would open every header below it to everything that links the target.
#   Only the tests' shared helpers (tests/), which belong to no library, may be reached that way.
function(vemo_check_include_roots)
  set(allowed "${PROJECT_SOURCE_DIR}/tests")
  set(directories "${PROJECT_SOURCE_DIR}")
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "UTILITY")
        continue()
      endif()
      set(paths)
      foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(value ${target} ${property})
        if(value)
          list(APPEND paths ${value})
        endif()
      endforeach()
      foreach(path IN LISTS paths)
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE built)
        if(inside AND NOT built AND NOT path IN_LIST allowed)
          message(FATAL_ERROR "${target}: the include path holds ${path}, a folder of the source "
                              "tree; give a library's headers with vemo_headers() instead")
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
