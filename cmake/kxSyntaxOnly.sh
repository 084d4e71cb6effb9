#!/bin/sh
# Compiler launcher of the header checks: runs the compile command, which only
# checks the code (-fsyntax-only), then leaves the empty object file that the
# build expects, so an unchanged header is not checked again.
"$@" || exit
while [ $# -gt 1 ]; do
  if [ "$1" = -o ]; then
    : >"$2"
    exit 0
  fi
  shift
done
