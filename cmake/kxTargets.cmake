# Helpers that keep one library target per subsystem folder and one test
# program per tested folder. Sources are picked up by glob so that a new
# class pair needs no edit here; CONFIGURE_DEPENDS re-globs on every build.

# kx_add_library(<target> [FOLDERS <dir>...] [PUBLIC <lib>...] [PRIVATE <lib>...])
# Builds every .cpp directly inside the given folders (default: the current
# one). A folder without sources yet builds nothing.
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
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${ARG_FOLDERS})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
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
  foreach(lib IN LISTS ARG_LIBS)
    if(NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${ARG_FOLDERS})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} kxtestmain)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
