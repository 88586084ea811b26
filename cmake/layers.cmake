# One static library per layer, and a check that each library's sources
# include headers of its own layer and of the layers it depends on, and of no
# other: a service that includes the simulated Mac, or core that includes a
# service, fails to build.
#
# native_helper_library(<name>
#   DIRS <folder>...          its folders, relative to src/ (their headers and sources are checked)
#   SOURCES <file>...         relative to the calling folder
#   DEPENDS <library>...      the layers it builds on (linked PUBLIC)
#   PRIVATE <target>...)      what only its sources use (third-party libraries)
function(native_helper_library name)
  cmake_parse_arguments(arg "" "" "DIRS;SOURCES;DEPENDS;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${arg_DEPENDS} PRIVATE ${arg_PRIVATE})
  set_target_properties(${name} PROPERTIES NATIVE_HELPER_DIRS "${arg_DIRS}" NATIVE_HELPER_DEPENDS "${arg_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY NATIVE_HELPER_LIBRARIES ${name})
endfunction()

# The folders that `library` may include from: its own and those of every
# layer it depends on, directly or not.
function(_native_helper_allowed_dirs library out)
  set(dirs "")
  if(TARGET ${library})
    get_target_property(own ${library} NATIVE_HELPER_DIRS)
    if(own)
      list(APPEND dirs ${own})
      get_target_property(depends ${library} NATIVE_HELPER_DEPENDS)
      foreach(dependency IN LISTS depends)
        _native_helper_allowed_dirs(${dependency} more)
        list(APPEND dirs ${more})
      endforeach()
    endif()
  endif()
  list(REMOVE_DUPLICATES dirs)
  set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

# Writes `config`, the input of cmake/check_layering.cmake, for the check of
# `files` against the layers `library` may include from.
function(native_helper_layering_config library files config stamp)
  get_property(libraries GLOBAL PROPERTY NATIVE_HELPER_LIBRARIES)
  set(layers "")
  foreach(other IN LISTS libraries)
    get_target_property(dirs ${other} NATIVE_HELPER_DIRS)
    list(APPEND layers ${dirs})
  endforeach()
  _native_helper_allowed_dirs(${library} allowed)
  file(CONFIGURE OUTPUT ${config} CONTENT
       "set(LIBRARY \"${library}\")\nset(FILES \"${files}\")\nset(ALLOWED \"${allowed}\")\nset(LAYERS \"${layers}\")\nset(STAMP \"${stamp}\")\n")
endfunction()

# Called once every library is defined: a check before each library is
# built (cmake/check_layering.cmake).
function(native_helper_check_layering)
  get_property(libraries GLOBAL PROPERTY NATIVE_HELPER_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(dirs ${library} NATIVE_HELPER_DIRS)
    set(files "")
    foreach(dir IN LISTS dirs)
      file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.h ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp
           ${PROJECT_SOURCE_DIR}/src/${dir}/*.mm)
      list(APPEND files ${found})
    endforeach()
    set(config ${PROJECT_BINARY_DIR}/layering/${library}.cmake)
    set(stamp ${PROJECT_BINARY_DIR}/layering/${library}.stamp)
    native_helper_layering_config(${library} "${files}" ${config} ${stamp})
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake
      DEPENDS ${files} ${config} ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake
      COMMENT "Checking the layers ${library} includes"
      VERBATIM)
    add_custom_target(${library}_layering DEPENDS ${stamp})
    add_dependencies(${library} ${library}_layering)
  endforeach()
endfunction()
