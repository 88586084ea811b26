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
# `files` against the layers `library` may include from, and those the
# libraries given after `stamp` may include from.
function(native_helper_layering_config library files config stamp)
  get_property(libraries GLOBAL PROPERTY NATIVE_HELPER_LIBRARIES)
  set(layers "")
  foreach(other IN LISTS libraries)
    get_target_property(dirs ${other} NATIVE_HELPER_DIRS)
    list(APPEND layers ${dirs})
  endforeach()
  _native_helper_allowed_dirs(${library} allowed)
  foreach(also IN LISTS ARGN)
    _native_helper_allowed_dirs(${also} more)
    list(APPEND allowed ${more})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  file(CONFIGURE OUTPUT ${config} CONTENT
       "set(LIBRARY \"${library}\")\nset(FILES \"${files}\")\nset(ALLOWED \"${allowed}\")\nset(LAYERS \"${layers}\")\nset(STAMP \"${stamp}\")\n")
endfunction()

# The headers and sources of `folders`, relative to `root` (src or tests).
function(_native_helper_folder_files root folders out)
  set(files "")
  foreach(folder IN LISTS folders)
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/${folder}/*.h
         ${PROJECT_SOURCE_DIR}/${root}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${root}/${folder}/*.mm)
    list(APPEND files ${found})
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# The check of `config` (cmake/check_layering.cmake), run whenever one of
# `files` changes, touching `stamp` when it passes.
function(_native_helper_check_command files config stamp comment)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DCONFIG=${config} -P ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake
    DEPENDS ${files} ${config} ${PROJECT_SOURCE_DIR}/cmake/check_layering.cmake
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# Called once every library is defined: a check before each library is
# built (cmake/check_layering.cmake).
function(native_helper_check_layering)
  get_property(libraries GLOBAL PROPERTY NATIVE_HELPER_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(dirs ${library} NATIVE_HELPER_DIRS)
    _native_helper_folder_files(src "${dirs}" files)
    set(config ${PROJECT_BINARY_DIR}/layering/${library}.cmake)
    set(stamp ${PROJECT_BINARY_DIR}/layering/${library}.stamp)
    native_helper_layering_config(${library} "${files}" ${config} ${stamp})
    _native_helper_check_command("${files}" ${config} ${stamp} "Checking the layers ${library} includes")
    add_custom_target(${library}_layering DEPENDS ${stamp})
    add_dependencies(${library} ${library}_layering)
  endforeach()
endfunction()

# The tests are laid out like the sources, and checked like them: the tests of
# src/<folder> (tests/<folder>) may include what the layer of src/<folder> may
# include, and the fakes and the test support, which are no layer. The tests
# of a backend (a folder under platform/ other than platform/ itself) may also
# include the services, which are what the backend is checked against; the
# fakes may include what the composition root may.
#
# Writes `config` for the check of `files` as tests of `folder` (relative to
# src/); `library` is set to the layer found, empty when no layer has that
# folder.
function(native_helper_test_layering_config folder files config stamp library)
  get_property(libraries GLOBAL PROPERTY NATIVE_HELPER_LIBRARIES)
  set(found "")
  foreach(candidate IN LISTS libraries)
    get_target_property(dirs ${candidate} NATIVE_HELPER_DIRS)
    if(folder IN_LIST dirs)
      set(found ${candidate})
    endif()
  endforeach()
  if(folder STREQUAL "fakes")
    set(found native_helper_helper)
  endif()
  if(found)
    set(also "")
    if(folder MATCHES "^platform/")
      set(also native_helper_helper)
    endif()
    native_helper_layering_config(${found} "${files}" ${config} ${stamp} ${also})
  endif()
  set(${library} "${found}" PARENT_SCOPE)
endfunction()

# A check of every folder of tests/ laid out like a layer's (and of
# tests/fakes) before `target` is built.
function(native_helper_check_test_layering target)
  get_property(libraries GLOBAL PROPERTY NATIVE_HELPER_LIBRARIES)
  set(folders fakes)
  foreach(library IN LISTS libraries)
    get_target_property(dirs ${library} NATIVE_HELPER_DIRS)
    list(APPEND folders ${dirs})
  endforeach()
  set(stamps "")
  foreach(folder IN LISTS folders)
    _native_helper_folder_files(tests ${folder} files)
    if(NOT files)
      continue()
    endif()
    string(REPLACE "/" "_" name "tests_${folder}")
    set(config ${PROJECT_BINARY_DIR}/layering/${name}.cmake)
    set(stamp ${PROJECT_BINARY_DIR}/layering/${name}.stamp)
    native_helper_test_layering_config(${folder} "${files}" ${config} ${stamp} library)
    _native_helper_check_command("${files}" ${config} ${stamp} "Checking the layers the tests of ${folder} include")
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(${target}_layering DEPENDS ${stamps})
  add_dependencies(${target} ${target}_layering)
endfunction()
