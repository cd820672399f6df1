# Run as a test: cmake -DSOURCE_DIR=<repository> -P check_includes.cmake
#
# The include roots (vemo_headers) keep every library's headers to the targets that link it; an
# include that climbs out of its own folder ("../") would go around them, so none may.
set(folders bench fuzz platform simulator src tests viewer)
set(sources)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.in")
  list(APPEND sources ${found})
endforeach()
set(climbing)
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\./")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    list(APPEND climbing "${name}: ${line}")
  endforeach()
endforeach()
list(LENGTH sources count)
if(climbing)
  list(JOIN climbing "\n  " listed)
  message(FATAL_ERROR "Includes that climb out of their folder; name the header by its library "
                      "(\"records/wire.h\") and link that library instead:\n  ${listed}")
endif()
message(STATUS "${count} files checked: every include names its header through a library")
