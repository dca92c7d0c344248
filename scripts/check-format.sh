#!/usr/bin/env bash
# Fails when a C or C++ source differs from the house .clang-format.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror
echo "check-format: ok"
