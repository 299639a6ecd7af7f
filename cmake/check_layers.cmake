cmake_minimum_required(VERSION 3.25)
# Fails when a library includes a header of a library above it. LIBS lists the
# libraries from the lowest up; each one's headers are under
# include/<name with _ for ->/.
string(REPLACE "," ";" libs "${LIBS}")
set(above)
foreach(lib IN LISTS libs)
  string(REPLACE "-" "_" ns "${lib}")
  list(APPEND above "${ns}")
endforeach()

set(faults)
foreach(lib IN LISTS libs)
  list(REMOVE_AT above 0)
  file(GLOB_RECURSE files "${SOURCE_DIR}/libs/${lib}/*.hpp" "${SOURCE_DIR}/libs/${lib}/*.cpp"
       "${SOURCE_DIR}/libs/${lib}/*.h" "${SOURCE_DIR}/libs/${lib}/*.c")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include \"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"([a-z_]+)/" _ "${line}")
      if(CMAKE_MATCH_1 IN_LIST above)
        file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
        list(APPEND faults "${rel}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "headers from a library above:\n  ${text}")
endif()
message(STATUS "every library includes only what lies below it")
