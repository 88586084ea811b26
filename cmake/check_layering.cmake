# cmake -DCONFIG=<file> -P check_layering.cmake
# CONFIG sets LIBRARY, FILES (its headers and sources), ALLOWED (the folders,
# relative to src/, of its own layer and those it depends on), LAYERS (the
# folders of every layer) and STAMP. Every `#include "x/y.h"` (or #import) of
# FILES that names a header in a layer's folder must name one in ALLOWED: the
# layer of a header is the one whose folder is the longest that holds it.
# Includes of no layer (system and third-party headers) are not checked.
cmake_minimum_required(VERSION 3.25)
include(${CONFIG})
set(failures "")
foreach(file IN LISTS FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*(include|import)[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*(include|import)[ \t]*\"([^\"]+)\".*$" "\\2" header "${line}")
    get_filename_component(folder "${header}" DIRECTORY)
    set(owner "")
    set(ownerLength 0)
    foreach(layer IN LISTS LAYERS)
      string(LENGTH "${layer}" length)
      string(FIND "${folder}/" "${layer}/" at)
      if(at EQUAL 0 AND length GREATER ownerLength)
        set(owner "${layer}")
        set(ownerLength ${length})
      endif()
    endforeach()
    if(owner AND NOT owner IN_LIST ALLOWED)
      list(APPEND failures "  ${file}: \"${header}\" belongs to src/${owner}, a layer ${LIBRARY} does not build on")
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${LIBRARY} includes across its layers:\n${text}\n"
          "It may include from: ${ALLOWED} (docs/architecture.md)")
endif()
file(TOUCH ${STAMP})
