#!/usr/bin/env bash
# Fails when a C or C++ file of the project is not as clang-format writes it
# (.clang-format), and names each such file.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
format="$(command -v clang-format-14 || command -v clang-format)"
sources() {
  git ls-files '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' 2>/dev/null ||
    find . -path ./build -prune -o -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' \
      -o -name '*.h' -o -name '*.hpp' \) -print
}
sources | xargs -d '\n' "$format" --dry-run --Werror
