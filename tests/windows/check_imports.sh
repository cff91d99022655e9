#!/usr/bin/env bash
# Fails when PROGRAM imports a function that ALLOW_LIST does not name (the
# 32-bit program's list of what Windows 95 and NT 4.0 have), or a DLL other
# than the system's and msvcrt.dll. Run by the 32-bit build after linking.
#   tests/windows/check_imports.sh OBJDUMP PROGRAM ALLOW_LIST
set -euo pipefail
objdump=$1 program=$2 allowed=$3

# "DLL function" for each import, from the import tables objdump prints.
imports=$("$objdump" -p "$program" | awk '
  /^\tDLL Name: / { dll = toupper($3); next }
  /^\tvma:/ { next }
  dll != "" && /^\t[0-9a-f]+\t/ { print dll, $NF; next }
  /^ [0-9a-f]+\t/ || /^$/ { }' | sort -u)
if [ -z "$imports" ]; then
  echo "check_imports: no import table read from $program" >&2
  exit 1
fi
listed=$(grep -v '^#' "$allowed" | awk 'NF { print toupper($1), $2 }' | sort -u)
unlisted=$(comm -23 <(echo "$imports") <(echo "$listed"))
if [ -n "$unlisted" ]; then
  echo "$program imports what $allowed does not allow (newer than Windows 95 / NT 4.0?):" >&2
  echo "$unlisted" | sed 's/^/  /' >&2
  exit 1
fi
echo "$(basename "$program"): $(wc -l <<<"$imports") imports, all on $(basename "$allowed")"
