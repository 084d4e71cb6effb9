#!/usr/bin/env bash
# Fails when a C++ source or header of the repository is not laid out as
# .clang-format says (clang-format 14, as Debian 12 has it). Apply the
# layout with: git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror
