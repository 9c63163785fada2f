# Rooms: every folder of src/ and tools/ builds as its own targets, and a
# room's targets link only rooms of a lower tier (docs/developing.md, "Source
# layout", draws the same table). At the end of configuring,
# kinflow_write_rooms() writes each room's targets and what they link to
# rooms.txt in the build directory; the tests Rooms.LinksPointDown and
# Layering.ArrowsPointDown (scripts/check-rooms.py) read it.
set(KINFLOW_ROOM_TIERS
  "0 src/base src/mathx src/model"
  "1 src/forcing src/cell src/order src/config"
  "2 src/engine"
  "3 src/io"
  "4 src/case"
  "5 src/report tools/terrain"
  "6 src/run tools/gencase tools/prepare tools/forcing tools/export"
  "7 src/mpi src/api")

# kinflow_room_targets(<room> <target>...): the targets built from <room>'s files.
function(kinflow_room_targets room)
  foreach(target ${ARGN})
    set_property(GLOBAL APPEND PROPERTY KINFLOW_ROOM_TARGETS "${room}=${target}")
  endforeach()
endfunction()

# kinflow_room(<folder> SOURCES <file>... LINKS <target>...): the library
# kinflow_<folder> of src/<folder>, header-only when it has no sources.
function(kinflow_room folder)
  cmake_parse_arguments(ROOM "" "" "SOURCES;LINKS" ${ARGN})
  set(target kinflow_${folder})
  if(ROOM_SOURCES)
    add_library(${target} STATIC ${ROOM_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ROOM_LINKS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ROOM_LINKS})
  endif()
  kinflow_room_targets(src/${folder} ${target})
endfunction()

function(kinflow_write_rooms)
  set(lines "")
  foreach(tier ${KINFLOW_ROOM_TIERS})
    string(APPEND lines "tier ${tier}\n")
  endforeach()
  get_property(entries GLOBAL PROPERTY KINFLOW_ROOM_TARGETS)
  foreach(entry ${entries})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 room)
    list(GET pair 1 target)
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(usage ${target} INTERFACE_LINK_LIBRARIES)
    set(links "")
    foreach(link IN LISTS direct usage)
      if(link AND NOT link MATCHES "-NOTFOUND$")
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        list(APPEND links "${link}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES links)
    list(JOIN links " " links)
    string(APPEND lines "target ${room} ${target} ${links}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/rooms.txt "${lines}")
endfunction()
