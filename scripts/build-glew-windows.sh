#!/usr/bin/env bash
# Builds GLEW for the Windows cross build from Debian's own glew source package
# and installs it as a static library into build-win/deps (or $ZYLI_WIN_DEPS),
# where cmake/mingw-w64-x86_64.cmake finds it. Needs root for the apt steps.
# A second run does only what is missing.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${ZYLI_WIN_BUILD:-$repo/build-win}"
deps="${ZYLI_WIN_DEPS:-$build_dir/deps}"
src_dir="$build_dir/glew-src"
cc="x86_64-w64-mingw32-gcc-posix"
ar="x86_64-w64-mingw32-ar"
src_list=/etc/apt/sources.list.d/zyli-deb-src.sources

for tool in "$cc" "$ar" dpkg-source apt-get; do
  command -v "$tool" >/dev/null || { echo "build-glew-windows: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# ---------------------------------------------------------------- deb-src entry
# One deb-src stanza per enabled binary source of this machine, read now, so
# the source comes from the same archive (and snapshot) as its packages.
derive_deb_src() {
  local files=()
  [[ -f /etc/apt/sources.list ]] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list; do [[ -f $f ]] && files+=("$f"); done
  if ((${#files[@]})); then
    awk '
      { sub(/#.*/, "") }
      $1 == "deb-src" { have[$2 " " $3] = 1; next }
      $1 == "deb" {
        opts = ""; i = 2
        if ($2 ~ /^\[/) {   # [key=value ...] options up to the closing bracket
          while (i <= NF) {
            o = $i; gsub(/[\[\]]/, "", o)
            if (o != "" && o !~ /^arch(-|\+|=)/) { split(o, kv, "="); opts = opts kv[1] ": " substr(o, length(kv[1]) + 2) "\n" }
            if ($i ~ /\]$/) { i++; break }
            i++
          }
        }
        uri = $i; suite = $(i + 1); comps = ""
        for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
        lines[++n] = uri " " suite
        entry[n] = "Types: deb-src\nURIs: " uri "\nSuites: " suite "\n" (comps == "" ? "" : "Components: " comps "\n") opts
      }
      END { for (k = 1; k <= n; k++) if (!(lines[k] in have)) printf "%s\n", entry[k] }
    ' "${files[@]}"
  fi

  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f && $f != "$src_list" ]] || continue
    awk '
      function flush(   k) {
        if (nfields && types ~ /(^|[ \t])deb([ \t]|$)/ && types !~ /deb-src/ && tolower(enabled) != "no") {
          printf "Types: deb-src\n"
          for (k = 1; k <= nfields; k++) printf "%s\n", field[k]
          printf "\n"
        }
        nfields = 0; types = ""; enabled = ""
      }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ { if (keep) field[nfields] = field[nfields] "\n" $0; next }   # continuation line
      {
        name = tolower(substr($0, 1, index($0, ":") - 1))
        value = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", value)
        keep = 0
        if (name == "types") types = value
        else if (name == "enabled") enabled = value
        else if (name != "architectures") { field[++nfields] = $0; keep = 1 }
      }
      END { flush() }
    ' "$f"
  done
}

if [[ $(id -u) -ne 0 ]]; then
  echo "build-glew-windows: run as root (it adds an apt source and runs apt-get)" >&2
  exit 1
fi

wanted="# Source entries derived from this machine's own apt sources by
# scripts/build-glew-windows.sh of Zyli_LEDFrame.
$(derive_deb_src)"
if ! grep -q '^Types: deb-src' <<<"$wanted"; then
  echo "build-glew-windows: found no deb source in /etc/apt to derive a deb-src entry from" >&2
  exit 1
fi
need_update=0
if [[ ! -f $src_list ]] || [[ "$(cat "$src_list")" != "$wanted" ]]; then
  printf '%s\n' "$wanted" >"$src_list"
  echo "build-glew-windows: wrote $src_list" >&2
  need_update=1
fi
[[ -n "$(apt-cache showsrc glew 2>/dev/null)" ]] || need_update=1
if ((need_update)); then
  apt-get update -qq
fi

# ---------------------------------------------------------------- source
glew_dir() { find "$src_dir" -mindepth 2 -maxdepth 3 -path '*/src/glew.c' -printf '%h\n' 2>/dev/null | head -n 1; }
if [[ -z "$(glew_dir)" ]]; then
  rm -rf "$src_dir"
  mkdir -p "$src_dir"
  (cd "$src_dir" && apt-get source -qq -o APT::Sandbox::User=root glew)  # _apt may not write here
fi
glew="$(dirname "$(glew_dir)")"
[[ -f $glew/src/glew.c && -f $glew/include/GL/glew.h ]] || {
  echo "build-glew-windows: the glew source in $src_dir has no src/glew.c" >&2
  exit 1
}

# ---------------------------------------------------------------- library
lib="$deps/lib/libglew32.a"
if [[ ! -f $lib || $glew/src/glew.c -nt $lib ]]; then
  obj_dir="$build_dir/glew-obj"
  mkdir -p "$obj_dir" "$deps/lib"
  "$cc" -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$glew/include" -c "$glew/src/glew.c" -o "$obj_dir/glew.o"
  rm -f "$lib.tmp"
  "$ar" rcs "$lib.tmp" "$obj_dir/glew.o"
  mv "$lib.tmp" "$lib"
  echo "build-glew-windows: built $lib from $(basename "$glew")" >&2
fi
install -D -C -m 644 "$glew/include/GL/glew.h" "$deps/include/GL/glew.h"
install -D -C -m 644 "$glew/include/GL/wglew.h" "$deps/include/GL/wglew.h"
install -D -C -m 644 "$repo/cmake/glew-windows-config.cmake" "$deps/lib/cmake/glew/glew-config.cmake"
