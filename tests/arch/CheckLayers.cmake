# Checks the library graph: cmake -DMANIFEST=<file> -DROOT=<source root> -P CheckLayers.cmake
#
# The manifest (written at configure time) lists, per library, the libraries it links and its sources. The check
# fails when
#  - a library links a project library that is not below it in the table here,
#  - a file of a library includes a project header that belongs to a library not below it (a link in hiding),
#  - a file outside platform/ includes a platform header (SDL, OpenGL, FreeType, fontconfig, X11, POSIX),
#  - a file of the game library's folders includes a file of a folder above it in the folder table here, or
#    people/ and facilities/ reach each other other than through their door headers, or a door header
#    includes anything of the other side, or
#  - a file of the simulation (world/, terrain/, people/, facilities/) calls a platform function (Platform...()) or
#    includes a platform/ header other than the storage services below.
# Headers belong to the library that builds the source file of the same name; a header without one belongs to the
# library of its folder.

cmake_minimum_required(VERSION 3.25)

# Each library and the project libraries it may use (all of them below it).
set(BELOW_platform "")
set(BELOW_core platform)
set(BELOW_render core platform_gl platform)
set(BELOW_scene render core platform_gl platform)
set(BELOW_physics scene render core platform_gl platform)
set(BELOW_ui_kit render core platform_gl platform)
set(BELOW_hub ui_kit physics scene render core platform_gl platform)
set(BELOW_net hub ui_kit physics scene render core platform_gl platform)
set(BELOW_objects net hub ui_kit physics scene render core platform_gl platform)
set(BELOW_game objects net hub ui_kit physics scene render core platform_gl platform)
set(BELOW_ui_screens game objects net hub ui_kit physics scene render core platform_gl platform)
set(BELOW_core_startup ui_screens game objects net hub ui_kit physics scene render core platform_gl platform)
set(BELOW_platform_gl platform)
set(KNOWN_LIBRARIES platform core render scene physics ui_kit hub net objects game ui_screens core_startup platform_gl)

# The library of a folder, for headers without a source file of their own.
set(FOLDER_platform platform)
set(FOLDER_platform/gl platform_gl)
set(FOLDER_core core)
set(FOLDER_hub hub)
set(FOLDER_startup core_startup)
set(FOLDER_render render)
set(FOLDER_scene scene)
set(FOLDER_physics physics)
set(FOLDER_physics/convex physics)
set(FOLDER_ui/kit ui_kit)
set(FOLDER_ui/screens ui_screens)
set(FOLDER_net net)
set(FOLDER_objects objects)
set(FOLDER_world game)
set(FOLDER_terrain game)
set(FOLDER_facilities game)
set(FOLDER_people game)
set(FOLDER_play game)
set(FOLDER_ui/ski game)

# The folders of the game library in layers: a file includes files of its own folder and of the folders below.
# Folders of one layer may include each other's files when the layer is open (the resort model: terrain and the
# world's records); people and facilities, side by side above it, reach each other only through their doors.
set(GAME_FOLDER_LAYER_terrain 0)
set(GAME_FOLDER_LAYER_world 0)
set(GAME_FOLDER_LAYER_people 1)
set(GAME_FOLDER_LAYER_facilities 1)
set(GAME_FOLDER_LAYER_play 2)
set(GAME_FOLDER_LAYER_ui/ski 2)
set(GAME_FOLDER_LAYER_ui/screens 3)
set(GAME_FOLDERS terrain world people facilities play ui/ski ui/screens)
set(GAME_OPEN_LAYERS 0)
# The doors: the guests' view of the facilities (implemented by facilities/) and the facilities' view of guests
# and staff (implemented by people/), and the names of the guests' states both sides store (a leaf of enums). The
# only headers included across a closed layer; they include nothing of the other side themselves.
set(GAME_DOORS people/GuestFacilities.h facilities/FacilityHooks.h people/GuestStates.h)
# The game library's files outside the folder table (none: every folder of it has its layer).
set(GAME_UNLAYERED_FOLDERS "")
# Includes allowed while waiting for a seam, as "file>included file": none are left (the resort model handles no
# guest, member of staff or facility by its class). An entry that is no longer needed is a fault too. The fault
# tests give their own list, comma-separated.
if(DEFINED GAME_FOLDER_PENDING)
  string(REPLACE "," ";" GAME_FOLDER_PENDING "${GAME_FOLDER_PENDING}")
else()
  set(GAME_FOLDER_PENDING)
endif()

# Platform headers: only platform/ includes these.
set(PLATFORM_INCLUDE_REGEX
    "^(SDL[^/]*\\.h|SDL2/.*|GL/.*|GLES[0-9]*/.*|EGL/.*|KHR/.*|ft2build\\.h|freetype/.*|fontconfig/.*|X11/.*|unistd\\.h|sys/.*|pthread\\.h|dirent\\.h|fcntl\\.h|dlfcn\\.h|poll\\.h|netdb\\.h|netinet/.*|arpa/.*|termios\\.h|semaphore\\.h|sched\\.h|spawn\\.h|strings\\.h|libgen\\.h|glob\\.h|fnmatch\\.h|pwd\\.h|grp\\.h|syslog\\.h)$")
set(SCANNED_FOLDERS core hub startup render scene physics ui net world terrain facilities people play tools tests bench)

# The simulation's folders: their tick is pure. The keyboard reaches it through the input manager, time as the tick
# count, and what the screens must show leaves as level events; so none of them asks the platform for anything.
set(SIMULATION_FOLDERS world terrain people facilities)
# The storage services the loaders and the saved-game writer use: files, INI tables, mapped files. They read and
# write data at a level's start and on a save, never a clock or a device.
set(SIMULATION_PLATFORM_HEADERS platform/Files.h platform/IniFile.h platform/MappedFile.h)

if(NOT MANIFEST OR NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DMANIFEST=<file> -DROOT=<source root> -P CheckLayers.cmake")
endif()

set(FAILURES 0)
macro(fail text)
  message(SEVERE_WARNING "${text}")
  math(EXPR FAILURES "${FAILURES} + 1")
endmacro()

function(relative_path out path)
  cmake_path(IS_ABSOLUTE path absolute)
  if(absolute)
    file(RELATIVE_PATH path "${ROOT}" "${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Read the manifest: "lib <name>", "dir <source dir>", "links <a;b>", "sources <a;b>".
file(STRINGS "${MANIFEST}" lines)
set(LIBRARIES "")
foreach(line IN LISTS lines)
  if(line MATCHES "^lib (.*)$")
    set(current "${CMAKE_MATCH_1}")
    list(APPEND LIBRARIES "${current}")
  elseif(line MATCHES "^dir (.*)$")
    set(DIR_${current} "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^links ?(.*)$")
    set(LINKS_${current} "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^sources ?(.*)$")
    set(SOURCES_${current} "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Links.
foreach(lib IN LISTS LIBRARIES)
  if(NOT lib IN_LIST KNOWN_LIBRARIES)
    fail("library ${lib} has no place in the layer table of CheckLayers.cmake")
    continue()
  endif()
  foreach(dep IN LISTS LINKS_${lib})
    if(dep IN_LIST KNOWN_LIBRARIES AND NOT dep IN_LIST BELOW_${lib})
      fail("library ${lib} links ${dep}, which is not below it")
    endif()
  endforeach()
endforeach()

# Owners of the source files, by path relative to the root.
foreach(lib IN LISTS LIBRARIES)
  set(files "")
  foreach(src IN LISTS SOURCES_${lib})
    cmake_path(IS_ABSOLUTE src absolute)
    if(NOT absolute)
      set(src "${DIR_${lib}}/${src}")
    endif()
    relative_path(rel "${src}")
    set(OWNER_${rel} ${lib})
    list(APPEND files "${rel}")
    if(rel MATCHES "^(.*)\\.cpp$")
      set(header "${CMAKE_MATCH_1}.h")
      if(EXISTS "${ROOT}/${header}")
        set(OWNER_${header} ${lib})
        list(APPEND files "${header}")
      endif()
    endif()
  endforeach()
  set(FILES_${lib} "${files}")
endforeach()

function(owner_of out path)
  if(DEFINED OWNER_${path})
    set(${out} "${OWNER_${path}}" PARENT_SCOPE)
    return()
  endif()
  cmake_path(GET path PARENT_PATH folder)
  if(DEFINED FOLDER_${folder})
    set(${out} "${FOLDER_${folder}}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Header-only files of each folder belong to the folder's library and are checked with it.
foreach(folder platform platform/gl core hub startup render scene physics physics/convex ui/kit ui/ski ui/screens net world terrain facilities
               people play)
  file(GLOB headers RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h")
  foreach(header IN LISTS headers)
    if(NOT DEFINED OWNER_${header})
      set(lib "${FOLDER_${folder}}")
      set(OWNER_${header} ${lib})
      list(APPEND FILES_${lib} "${header}")
    endif()
  endforeach()
endforeach()

# Includes of project files inside the libraries.
foreach(lib IN LISTS KNOWN_LIBRARIES)
  foreach(file IN LISTS FILES_${lib})
    if(NOT EXISTS "${ROOT}/${file}")
      continue()
    endif()
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      if(line MATCHES "\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        if(NOT EXISTS "${ROOT}/${target}")
          continue()
        endif()
        owner_of(to "${target}")
        if(to AND NOT to STREQUAL lib AND NOT to IN_LIST BELOW_${lib})
          fail("${file} (${lib}) includes ${target} (${to}), which is not below it")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# Platform headers outside platform/.
foreach(folder IN LISTS SCANNED_FOLDERS)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    if(file MATCHES "(^|/)data/")
      continue()
    endif()
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line IN LISTS includes)
      if(line MATCHES "<([^>]+)>")
        if(CMAKE_MATCH_1 MATCHES "${PLATFORM_INCLUDE_REGEX}")
          fail("${file} includes the platform header <${CMAKE_MATCH_1}>; only platform/ may")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# Platform calls and platform/ headers inside the simulation (comment lines aside).
foreach(folder IN LISTS SIMULATION_FOLDERS)
  file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${ROOT}/${file}" lines REGEX "platform/|Platform[A-Z]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*//")
        continue()
      endif()
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"(platform/[^\"]+)\"")
        if(NOT CMAKE_MATCH_1 IN_LIST SIMULATION_PLATFORM_HEADERS)
          fail("${file} includes ${CMAKE_MATCH_1}; the simulation gets input and time through core")
        endif()
      elseif(line MATCHES "(^|[^A-Za-z0-9_])(Platform[A-Z][A-Za-z0-9_]*)[ \t]*\\(")
        fail("${file} calls ${CMAKE_MATCH_2}(); the simulation asks no platform function")
      endif()
    endforeach()
  endforeach()
endforeach()

# The game library's folders.
foreach(file IN LISTS FILES_game)
  cmake_path(GET file PARENT_PATH folder)
  if(NOT folder IN_LIST GAME_FOLDERS AND NOT folder IN_LIST GAME_UNLAYERED_FOLDERS)
    fail("folder ${folder} of library game has no place in the folder table of CheckLayers.cmake")
  endif()
endforeach()
set(pending_seen "")
foreach(folder IN LISTS GAME_FOLDERS)
  file(GLOB files RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  set(layer ${GAME_FOLDER_LAYER_${folder}})
  foreach(file IN LISTS files)
    file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(target "${CMAKE_MATCH_1}")
      cmake_path(GET target PARENT_PATH to)
      if(to STREQUAL folder OR NOT to IN_LIST GAME_FOLDERS OR NOT EXISTS "${ROOT}/${target}")
        continue()
      endif()
      set(to_layer ${GAME_FOLDER_LAYER_${to}})
      set(fault "")
      if(to_layer GREATER layer)
        set(fault "${file} (${folder}) includes ${target} (${to}), which is above it")
      elseif(to_layer EQUAL layer AND NOT layer IN_LIST GAME_OPEN_LAYERS)
        if(file IN_LIST GAME_DOORS)
          set(fault "the door ${file} includes ${target}: a door includes nothing of the other side")
        elseif(NOT target IN_LIST GAME_DOORS)
          set(fault "${file} includes ${target}: ${folder} and ${to} reach each other only through their doors")
        endif()
      endif()
      if(fault)
        if("${file}>${target}" IN_LIST GAME_FOLDER_PENDING)
          list(APPEND pending_seen "${file}>${target}")
        else()
          fail("${fault}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()
foreach(entry IN LISTS GAME_FOLDER_PENDING)
  if(NOT entry IN_LIST pending_seen)
    fail("the pending include ${entry} is no longer made: take it off the list in CheckLayers.cmake")
  endif()
endforeach()

if(FAILURES GREATER 0)
  message(FATAL_ERROR "${FAILURES} layering fault(s)")
endif()
message(STATUS "The library graph is layered")
