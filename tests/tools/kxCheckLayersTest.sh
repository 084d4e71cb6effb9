#!/usr/bin/env bash
# Runs tools/check-layers.sh on small trees made here, each the same clean
# tree with one file added: every form of an upward include, source and link
# fails the check and is named, and the clean tree passes.
# usage: kxCheckLayersTest.sh CHECK_SCRIPT WORK_FOLDER
set -euo pipefail
check="$1" work="$2"
rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/tmp"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" GIT_CONFIG_NOSYSTEM=1
failed=0

# name|file added|its text (\n for new lines)|what the check prints ("" passes)
CASES='
Clean|system/files/kxUser.cpp|#include "kxBase.h"\n#include <kxSys.h>\n#include <vector>|
Quoted|platform/exception/kxUp.cpp|#include "kxSys.h"|platform/exception/kxUp.cpp:1: includes system/files/kxSys.h: platform/exception may not include system
Bracketed|platform/exception/kxUp.cpp|#include <kxSys.h>|platform/exception/kxUp.cpp:1: includes system/files/kxSys.h: platform/exception may not include system
Spaced|platform/exception/kxUp.h|#pragma once\n  #  include "kxSys.h"|platform/exception/kxUp.h:2: includes system/files/kxSys.h: platform/exception may not include system
OtherExtension|platform/exception/kxUp.cpp|#include "kxSysInline.hpp"|platform/exception/kxUp.cpp:1: includes system/files/kxSysInline.hpp: platform/exception may not include system
SourceOfOtherExtension|platform/exception/kxUp.inl|#include "kxSys.h"|platform/exception/kxUp.inl:1: includes system/files/kxSys.h: platform/exception may not include system
Macro|platform/exception/kxUp.cpp|#define KX_HEADER "kxSys.h"\n#include KX_HEADER|platform/exception/kxUp.cpp:2: includes through the macro KX_HEADER, which the check cannot follow
TestHeader|platform/exception/kxUp.cpp|#include "kxTestSupport.h"|platform/exception/kxUp.cpp:1: includes tests/kxTestSupport.h: platform/exception may not include tests/kxTestSupport.h
NoLayer|lonely/kxLonely.cpp||lonely/kxLonely.cpp: in no layer of tools/check-layers.sh
LinkedByTheLibrary|platform/exception/CMakeLists.txt|kx_add_library(kxexception\n  PRIVATE kxsystem)|platform/exception/CMakeLists.txt:1: kxexception links kxsystem: platform/exception may not link system
LinkedLater|platform/exception/CMakeLists.txt|kx_add_library(kxexception)\n# A comment (kxsystem)\ntarget_link_libraries(kxexception PUBLIC "${KX_SYSTEM_LIBRARIES}")|platform/exception/CMakeLists.txt:3: kxexception links kxsystem: platform/exception may not link system
LinkedByAProgram|platform/exception/CMakeLists.txt|add_executable(kxtool tool/kxTool.cpp)\ntarget_link_libraries(kxtool PRIVATE kxsystem)|platform/exception/CMakeLists.txt:2: kxtool links kxsystem: platform/exception may not link system
LinkedByProperty|platform/exception/CMakeLists.txt|kx_add_library(kxexception)\nset_property(TARGET kxexception APPEND PROPERTY LINK_LIBRARIES kxsystem)|platform/exception/CMakeLists.txt:2: kxexception links kxsystem: platform/exception may not link system
LinkedInAGeneratorExpression|platform/exception/CMakeLists.txt|kx_add_library(kxexception)\ntarget_link_libraries(kxexception PRIVATE $<$<CONFIG:Debug>:kxsystem>)|platform/exception/CMakeLists.txt:2: kxexception links kxsystem: platform/exception may not link system
TargetNamedByAVariable|platform/exception/CMakeLists.txt|set(library kxexception)\nkx_add_library(${library})\ntarget_link_libraries(${library} PRIVATE kxsystem)|platform/exception/CMakeLists.txt:3: kxexception links kxsystem: platform/exception may not link system
LinkedThroughAFunction|platform/exception/CMakeLists.txt|function(kx_link target)\n  target_link_libraries(${target} PRIVATE ${ARGN})\nendfunction()\nkx_add_library(kxexception)\nkx_link(kxexception kxsystem)|platform/exception/CMakeLists.txt:5: kxexception links kxsystem: platform/exception may not link system
LinkedByTheTests|tests/CMakeLists.txt|add_executable(kxtests kxTest.cpp)\ntarget_link_libraries(kxtests PRIVATE kxsystem)\ntarget_link_libraries(kxexception PRIVATE kxsystem)|tests/CMakeLists.txt:3: kxexception links kxsystem: platform/exception may not link system
HoldsAHigherSource|platform/exception/CMakeLists.txt|kx_add_library(kxexception FOLDERS ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/system/files)|platform/exception/CMakeLists.txt:1: kxexception holds system/files/kxSys.cpp: platform/exception may not hold system
HoldsAHigherSourceFirst|platform/exception/CMakeLists.txt|kx_add_library(kxexception FOLDERS ${CMAKE_SOURCE_DIR}/system/files ${CMAKE_CURRENT_SOURCE_DIR})|platform/exception/CMakeLists.txt:1: kxexception holds system/files/kxSys.cpp: platform/exception may not hold system
HoldsATestSource|platform/exception/CMakeLists.txt|kx_add_library(kxexception FOLDERS ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)|platform/exception/CMakeLists.txt:1: kxexception holds tests/kxTest.cpp: platform/exception may not hold tests/kxTest.cpp
LinkedToNoTarget|platform/exception/CMakeLists.txt|kx_add_library(kxexception PRIVATE kxsystm)|platform/exception/CMakeLists.txt:1: kxexception links kxsystm, which is no target: the check cannot place it
NotConfigured|platform/exception/CMakeLists.txt|kx_add_library(kxexception PRIVATE kx::system)|the CMake tree does not configure, so its links cannot be read
'

# The clean tree: a lower and a higher layer, their libraries, a variable
# naming the higher one, a test linking both and a test's header; a CMake
# tree of its own, small enough to configure in a second or two.
MakeTree() {
  local tree=$1
  mkdir -p "$tree/tools" "$tree/platform/exception/tool" "$tree/system/files" "$tree/tests"
  cp "$check" "$(dirname "$check")/layer-targets.cmake" "$tree/tools/"
  printf '#pragma once\n' >"$tree/platform/exception/kxBase.h"
  printf '#include "kxBase.h"\n' >"$tree/platform/exception/kxBase.cpp"
  printf 'int main() { return 0; }\n' >"$tree/platform/exception/tool/kxTool.cpp"
  printf '#pragma once\n#include "kxBase.h"\n' >"$tree/system/files/kxSys.h"
  printf '#include "kxSys.h"\n' >"$tree/system/files/kxSys.cpp"
  printf '#pragma once\n' >"$tree/system/files/kxSysInline.hpp"
  printf '#pragma once\n' >"$tree/tests/kxTestSupport.h"
  printf 'int main() { return 0; }\n' >"$tree/tests/kxTest.cpp"
  cat >"$tree/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(Layers LANGUAGES CXX)
function(kx_add_library target)
  cmake_parse_arguments(ARG "" "" "FOLDERS;PUBLIC;PRIVATE" ${ARGN})
  if(NOT ARG_FOLDERS)
    set(ARG_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(dir IN LISTS ARG_FOLDERS)
    file(GLOB found ${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
set(KX_SYSTEM_LIBRARIES kxsystem)
foreach(folder IN ITEMS platform/exception system tests)
  add_subdirectory(${folder})
endforeach()
EOF
  printf 'kx_add_library(kxexception)\n' >"$tree/platform/exception/CMakeLists.txt"
  printf 'kx_add_library(kxsystem FOLDERS ${CMAKE_CURRENT_SOURCE_DIR}/files\n  PUBLIC kxexception)\n' \
    >"$tree/system/CMakeLists.txt"
  printf 'add_executable(kxtests kxTest.cpp)\ntarget_link_libraries(kxtests PRIVATE kxsystem kxexception)\n' \
    >"$tree/tests/CMakeLists.txt"
}

while IFS='|' read -r name file text expected; do
  [ -n "$name" ] || continue
  tree="$work/$name"
  MakeTree "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '%b\n' "$text" >"$tree/$file"
  git -C "$tree" init -q && git -C "$tree" add -A
  status=0
  printed=$(bash "$tree/tools/check-layers.sh" 2>&1) || status=$?
  if [ -z "$expected" ]; then
    [ "$status" -eq 0 ] || { echo "FAILED: $name: the check failed: $printed" >&2; failed=1; }
  elif [ "$status" -eq 0 ] || [[ "$printed" != *"$expected"* ]]; then
    echo "FAILED: $name: status $status, expected \"$expected\" in: $printed" >&2
    failed=1
  fi
done <<<"$CASES"
exit "$failed"
