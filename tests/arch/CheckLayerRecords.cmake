# Checks that only world/ reaches the logic layer's records whole: cmake -DROOT=<source root> -P CheckLayerRecords.cmake
#
# The terrain, registries, saved values and saved view of the layer are replaced or restored as a whole by the level
# files, the saved games and the load backup, all in world/. Every other folder goes through the layer's narrow
# accessors, so a call of Terrain(), Registries(), SavedValues() or SavedView() outside world/ is named here.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source root> -P CheckLayerRecords.cmake")
endif()

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*.cpp" "${ROOT}/*.h")
list(FILTER files EXCLUDE REGEX "^(build|world|tests/arch)/")
set(faults 0)
foreach(file IN LISTS files)
  file(STRINGS "${ROOT}/${file}" lines REGEX "[.>](Terrain|Registries|SavedValues|SavedView)\\(\\)")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    message(NOTICE "${file} reaches a layer record whole: ${line}")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} use(s) of a layer record outside world/")
endif()
message(STATUS "Only world/ reaches the layer's records")
