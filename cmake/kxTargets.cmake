# Helpers that keep one library target per subsystem folder and one test
# program per tested folder. Sources are picked up by glob so that a new
# class pair needs no edit here; CONFIGURE_DEPENDS re-globs on every build.

# kx_add_library(<target> [FOLDERS <dir>...] [PUBLIC <lib>...] [PRIVATE <lib>...])
# Builds every .cpp directly inside the given folders (default: the current
# one).
function(kx_add_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${ARG_FOLDERS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  kx_add_header_check(${target} ${ARG_FOLDERS})
endfunction()

# With KX_HEADER_CHECK, every header of the folders is compiled alone in a
# source of its own (target <target>_headers, part of the default build), so
# a header that leans on what its includers happened to include first fails.
option(KX_HEADER_CHECK "Compile every library header on its own" OFF)
function(kx_add_header_check target)
  if(NOT KX_HEADER_CHECK)
    return()
  endif()
  set(checks)
  foreach(dir IN LISTS ARGN)
    file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
    foreach(header IN LISTS headers)
      get_filename_component(name ${header} NAME_WE)
      set(check ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers/${name}.cpp)
      file(CONFIGURE OUTPUT ${check} CONTENT "#include \"${header}\"\n")
      list(APPEND checks ${check})
    endforeach()
  endforeach()
  if(checks)
    add_library(${target}_headers OBJECT ${checks})
    target_link_libraries(${target}_headers PRIVATE ${target})
  endif()
endfunction()

# kx_add_test(<target> LIBS <lib>... [FOLDERS <dir>...])
# One gtest program of every *.cpp in the folders (default: the current one),
# each test run by ctest in a sandbox of its own (see
# tests/support/kxTestMain.cpp). The folders are include folders of the test.
function(kx_add_test target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;LIBS" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND sources ${found})
  endforeach()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${ARG_FOLDERS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kxtestmain)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
