#!/usr/bin/env bash
# Checks the Windows build of the plug-in the way a host's loader sees it:
#   check_dll_exports.sh path/to/Zyli_LEDFrame.dll [objdump]
# - a PE32+ x86-64 image whose export directory is named Zyli_LEDFrame.dll;
# - exactly the exports plugMain and SetLogCallback, undecorated;
# - imports only from Windows' own DLLs and opengl32.dll: a MinGW runtime DLL
#   (libstdc++, libgcc_s, libwinpthread) or a glew32.dll is not on a user's
#   machine and the host would fail to load the plug-in.
set -euo pipefail

dll="${1:?usage: check_dll_exports.sh DLL [objdump]}"
objdump="${2:-x86_64-w64-mingw32-objdump}"
[[ -f $dll ]] || { echo "FAIL: $dll does not exist"; exit 1; }

dump="$("$objdump" -p "$dll")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

grep -q 'file format pei-x86-64' <<<"$dump" || fail "not a PE32+ x86-64 image"
grep -q '^Magic[[:space:]]*020b' <<<"$dump" || fail "optional header is not PE32+"

module="$(awk '/^The Export Tables/ {e = 1} e && /^Name[[:space:]]/ {print $NF; exit}' <<<"$dump")"
[[ $module == Zyli_LEDFrame.dll ]] || fail "export directory names '$module', expected Zyli_LEDFrame.dll"

# Names from the [Ordinal/Name Pointer] table, one per line: "[   0] name".
exports="$(awk '/^\[Ordinal\/Name Pointer\] Table/ {t = 1; next}
                t && /^[[:space:]]*\[[[:space:]]*[0-9]+\]/ {sub(/^[[:space:]]*\[[[:space:]]*[0-9]+\][[:space:]]*/, ""); print; next}
                t {exit}' <<<"$dump" | sort)"
expected="$(printf '%s\n' SetLogCallback plugMain | sort)"
if [[ $exports != "$expected" ]]; then
  fail "exports are [$(paste -sd ' ' <<<"$exports")], expected exactly [$(paste -sd ' ' <<<"$expected")]"
fi

# Windows' own DLLs a MinGW build may import; anything else is shipped by
# someone else and missing on a clean machine.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|shlwapi|version|winmm|ws2_32|bcrypt|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|opengl32)\.dll$'
imports="$(awk '/DLL Name:/ {print $3}' <<<"$dump")"
[[ -n $imports ]] || fail "no import table found"
while read -r name; do
  [[ -z $name ]] && continue
  lower="${name,,}"
  [[ $lower =~ $allowed ]] || fail "imports $name, which is not a Windows system DLL"
done <<<"$imports"
grep -qi '^opengl32\.dll$' <<<"$imports" || fail "does not import opengl32.dll (GL is not linked the Windows way)"

echo "exports: $(paste -sd ' ' <<<"$exports")"
echo "imports: $(paste -sd ' ' <<<"$imports")"
if ((failures)); then
  echo "$dll: $failures check(s) failed"
  exit 1
fi
echo "$dll: exports and imports OK"
