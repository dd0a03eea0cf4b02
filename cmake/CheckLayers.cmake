# Fails when a source file includes from a layer above its own, so that the
# dependencies keep running downward only. Run as a script:
#   cmake -DSOURCE_DIR=<repository> -P CheckLayers.cmake
# Folders of one layer may include each other. The programs beside the terminal
# (training exchange, tools, benchmarks) may use its libraries down to the
# subsystems' logic, never its main window or its start-up. Tests follow their
# subject and are not checked.

cmake_minimum_required(VERSION 3.25)

function(layer rank)
  foreach(folder IN LISTS ARGN)
    set(rank_${folder} ${rank} PARENT_SCOPE)
  endforeach()
endfunction()
layer(0 core)
layer(1 service serving)
layer(2 platform state signature xls startup)
layer(3 directory login session demands entry blocks deals messages)
layer(3 sandbox tools bench)
layer(4 ui)
layer(5 app)
set(qt_free core service serving state signature xls startup)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp
  ${SOURCE_DIR}/sandbox/*.h ${SOURCE_DIR}/sandbox/*.cpp
  ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp
  ${SOURCE_DIR}/bench/*.h ${SOURCE_DIR}/bench/*.cpp)

set(violations "")
foreach(source IN LISTS sources)
  if(source MATCHES "^src/([a-z_]+)/")
    set(folder ${CMAKE_MATCH_1})
  else()
    string(REGEX MATCH "^[a-z_]+" folder "${source}")
  endif()
  if(NOT DEFINED rank_${folder})
    list(APPEND violations "${source}: its folder '${folder}' has no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(line MATCHES "include[ \t]*\"([a-z_]+)/")
      set(target ${CMAKE_MATCH_1})
      if(DEFINED rank_${target} AND rank_${target} GREATER rank_${folder})
        list(APPEND violations "${source}: includes from '${target}', a layer above '${folder}'")
      endif()
    elseif(line MATCHES "include[ \t]*<Q" AND folder IN_LIST qt_free)
      list(APPEND violations "${source}: includes Qt in the Qt-free '${folder}'")
    endif()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n" report)
  message(FATAL_ERROR "Includes against the layering:\n${report}")
endif()
list(LENGTH sources checked)
message(STATUS "Layering holds in ${checked} files")
