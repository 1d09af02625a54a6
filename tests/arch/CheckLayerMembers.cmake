# Checks that every field of the logic layer and of the resort model below it is private:
#   cmake -DROOT=<source root> -P CheckLayerMembers.cmake
#
# Only the layer's own code (world/) writes its fields; everything else, the play and edit layers in play/ among
# them, goes through its accessors. A grep for writes cannot tell the layer's fields from those of other classes of
# the same name (m_World, m_ViewMatrix, m_FrameCounter) nor see writes through a reference, so the check leaves the
# writes to the compiler and reads the class instead: a field declared public or protected, or a friend, is named,
# and so is a member function of the class defined outside world/. The resort model names one friend, the layer
# (its only kind, whose code is world/'s too); any other friend is a fault.
# The headers are clang-formatted (another check sees to it), so a class's own members are the lines indented by
# four spaces; the bodies of inline functions and nested classes are indented further.

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source root> -P CheckLayerMembers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(FIELD "^    (static |mutable |inline )*[A-Za-z_][A-Za-z0-9_:<>,*& +]*[ *&](m_[A-Za-z0-9_]+)")
file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/*.cpp" "${ROOT}/*.h")
list(FILTER sources EXCLUDE REGEX "^(build|world|tests/arch)/")
set(faults 0)

# Reads class name in header; allowed_friend is the one friend it may name (none: "").
function(check_class header name allowed_friend)
  if(NOT EXISTS "${ROOT}/${header}")
    message(FATAL_ERROR "${header} not found under ${ROOT}")
  endif()
  set(count ${faults})
  file(READ "${ROOT}/${header}" text)
  # Semicolons and square brackets would split or group the list of lines; neither matters to the scan.
  string(REPLACE ";" "@" text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(in_class FALSE)
  set(found FALSE)
  set(access private)
  set(number 0)
  set(fields 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT in_class)
      if(line MATCHES "^class ${name}( |$)" AND NOT line MATCHES "@")
        set(in_class TRUE)
        set(found TRUE)
      endif()
      continue()
    endif()
    if(line MATCHES "^}")
      break()
    elseif(line MATCHES "^(public|protected|private):")
      set(access "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^    friend ")
      string(STRIP "${line}" declaration)
      string(REGEX REPLACE "@$" "" declaration "${declaration}")
      if(NOT declaration STREQUAL "friend class ${allowed_friend}")
        message(NOTICE "${header}:${number}: ${name} declares ${declaration}: a friend writes the fields")
        math(EXPR count "${count} + 1")
      endif()
    elseif(line MATCHES "${FIELD}")
      set(field "${CMAKE_MATCH_2}")
      math(EXPR fields "${fields} + 1")
      if(NOT access STREQUAL "private")
        message(NOTICE "${header}:${number}: ${name}::${field} is ${access}; only world/ writes its fields")
        math(EXPR count "${count} + 1")
      endif()
    endif()
  endforeach()
  # A member function defined outside world/ would write the private fields all the same.
  foreach(file IN LISTS sources)
    file(STRINGS "${ROOT}/${file}" definitions
         REGEX "^([A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&])?${name}::~?[A-Za-z_][A-Za-z0-9_]*\\(")
    foreach(definition IN LISTS definitions)
      string(REGEX MATCH "${name}::~?[A-Za-z_][A-Za-z0-9_]*" member "${definition}")
      message(NOTICE "${file} defines ${member}: the layer's and the model's own code is world/'s")
      math(EXPR count "${count} + 1")
    endforeach()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${header} defines no class ${name}")
  endif()
  if(fields EQUAL 0)
    message(FATAL_ERROR "${header}: no field of ${name} found, the check reads nothing")
  endif()
  if(count EQUAL faults)
    message(STATUS "Every field of ${name} is private: ${fields} fields")
  endif()
  set(faults ${count} PARENT_SCOPE)
endfunction()

check_class("world/ResortModel.h" CResortModel CSkiLogicLayer)
check_class("world/SkiLogicLayer.h" CSkiLogicLayer "")
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} way(s) into the layer's and the model's fields from outside")
endif()
