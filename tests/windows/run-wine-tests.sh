#!/usr/bin/env bash
# Runs the Windows build of the test program under Wine, and the output match
# of the Windows DLL against the Linux library.
#   run-wine-tests.sh [--plugin DLL] [--compare | --compare-only]
#                     [--linux-renderer PROGRAM --linux-plugin LIBRARY]
# - cross-builds, or brings up to date, the harness, zyli_tests.exe and
#   zyli_render_cases.exe in build-wintest ($ZYLI_WINTEST_BUILD), with the
#   GLEW of scripts/build-glew-windows.sh;
# - starts Xvfb (xvfb-run -a) and a Wine prefix of its own under that build;
# - runs every test of zyli_tests.exe in a process of its own, as CTest does on
#   Linux, against DLL (default: the one built beside the tests);
# - --compare: renders the fixed cases with the DLL under Wine and with the
#   Linux build (built in $ZYLI_LINUX_BUILD, default build/, unless named),
#   and fails unless every channel agrees within 1/255. --compare-only skips
#   the test program.
# A missing tool fails the run: nothing is skipped.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${ZYLI_WINTEST_BUILD:-$repo/build-wintest}"
export ZYLI_WIN_BUILD="${ZYLI_WIN_BUILD:-$repo/build-win}"
export ZYLI_WIN_DEPS="${ZYLI_WIN_DEPS:-$ZYLI_WIN_BUILD/deps}"

plugin="" run_tests=1 compare=0 linux_renderer="" linux_plugin=""
while (($#)); do
  case "$1" in
    --plugin) plugin="$(realpath "$2")"; shift 2 ;;
    --compare) compare=1; shift ;;
    --compare-only) compare=1; run_tests=0; shift ;;
    --linux-renderer) linux_renderer="$(realpath "$2")"; shift 2 ;;
    --linux-plugin) linux_plugin="$(realpath "$2")"; shift 2 ;;
    --inside-x) shift ;;  # internal: the second half, under xvfb-run
    *) echo "run-wine-tests: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

fail() { echo "run-wine-tests: FAILED: $*" >&2; exit 1; }
trap 'echo "run-wine-tests: FAILED at line $LINENO: $BASH_COMMAND" >&2' ERR

# ---------------------------------------------------------------- under Xvfb
# The script runs itself again under xvfb-run with ZYLI_WINE_PHASE set; this
# half runs Wine.
if [[ ${ZYLI_WINE_PHASE:-} == inside-x ]]; then
  export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer dialogs
  cd "$build"  # Wine maps the current directory, and with it Unix paths, to Z:
  wineserver -k >/dev/null 2>&1 || true  # one left by an interrupted run of this prefix
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "run-wine-tests: creating the Wine prefix $WINEPREFIX" >&2
    wineboot --init >/dev/null 2>&1 || fail "wineboot --init could not create $WINEPREFIX"
    wineserver -w  # its server must be gone before a persistent one starts
  fi
  # One server and one set of Wine's own services for every test process.
  # They start here with no pipe attached: they outlive the programs and
  # would hold a pipe open, so Wine's output goes to files below.
  wineserver -p || fail "cannot start a wineserver for $WINEPREFIX"
  trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
  wineboot >/dev/null 2>&1 || true
  scratch="$build/wine-output"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  # wine prints what the Windows program wrote, with CRLF line ends.
  run_wine() {  # run_wine OUTPUT_FILE PROGRAM ARGS...: the program's exit status
    local out="$1"
    shift
    local status=0
    timeout 300 wine "$@" >"$out.raw" 2>&1 || status=$?
    tr -d '\r' <"$out.raw" >"$out"
    rm -f "$out.raw"
    return "$status"
  }

  winpath() { local p="$1"; echo "Z:${p//\//\\}"; }  # a new prefix maps Z: to /

  run_wine "$scratch/renderer.txt" "$build/tests/windows/zyli_render_cases.exe" renderer ||
    fail "no OpenGL 4.1 core debug context under Wine: $(cat "$scratch/renderer.txt")"
  echo "run-wine-tests: $(cat "$scratch/renderer.txt")"

  failed=0
  if ((run_tests)); then
    if [[ -n $plugin ]]; then
      export ZYLI_PLUGIN_PATH="$(winpath "$plugin")"
      echo "run-wine-tests: plug-in $ZYLI_PLUGIN_PATH"
    fi
    passed=0 skipped=0
    failures=()
    # The framework's and the LED Frame's tests, then each effect's own (zyli_add_effect's TESTS).
    programs=("$build/tests/zyli_tests.exe")
    mapfile -t -O 1 programs < <(find "$build/effects" -name '*_tests.exe' | sort)
    for tests_exe in "${programs[@]}"; do
    program_name="$(basename "$tests_exe")"
    run_wine "$scratch/list.txt" "$tests_exe" --gtest_list_tests || fail "$program_name cannot list its tests"
    mapfile -t names < <(awk '/^[^ ]/ { suite = $1; next } /^  [^ ]/ { print suite $1 }' "$scratch/list.txt")
    ((${#names[@]})) || fail "$program_name lists no test"
    for name in "${names[@]}"; do
      started=$SECONDS
      out="$scratch/test-${name//\//_}.txt"  # parameterised names hold a slash
      verdict=FAIL
      # A Wine process that wrote nothing at all never reached the test
      # program's first line (now and then one ends so in a full run, never
      # when the same test is run alone): it is started again, at most twice,
      # and the run says so. A test that fails after it started is not.
      status=0 tries=1
      run_wine "$out" "$tests_exe" --gtest_filter="$name" || status=$?
      while [[ ! -s $out ]] && ((tries < 3)); do
        echo "  (the Wine process for $name wrote nothing, exit status $status: started again)"
        tries=$((tries + 1)) status=0
        run_wine "$out" "$tests_exe" --gtest_filter="$name" || status=$?
      done
      if ((status == 0)); then
        # A test that cannot run on Windows says so with GTEST_SKIP.
        if grep -q '^\[  PASSED  \] 1 test' "$out"; then
          verdict=ok
        elif grep -q '^\[  SKIPPED \] 1 test' "$out"; then
          verdict=skip
        fi
      fi
      printf '  %-5s %-72s %3ds\n' "$verdict" "$name" $((SECONDS - started))
      case $verdict in
        ok) passed=$((passed + 1)) ;;
        skip) skipped=$((skipped + 1)); grep -A1 ': Skipped$' "$out" | tail -n 1 | sed 's/^/        /' ;;
        *) failures+=("$name"); sed 's/^/        /' "$out"; echo "        (exit status $status)" ;;
      esac
    done
    done
    echo "wine: $passed passed, ${#failures[@]} failed, $skipped skipped"
    for name in "${failures[@]}"; do echo "  failed: $name"; done
    ((${#failures[@]} == 0)) || failed=1
  fi

  if ((compare)); then
    renders="$build/renders"
    rm -rf "$renders/windows"
    mkdir -p "$renders/windows"
    dll="${plugin:-$build/Zyli_LEDFrame.dll}"
    run_wine "$scratch/render.txt" "$build/tests/windows/zyli_render_cases.exe" render \
      "$(winpath "$dll")" "$(winpath "$renders/windows")" || failed=1
    sed 's/^/  windows: /' "$scratch/render.txt"
  fi
  exit "$failed"
fi

# ---------------------------------------------------------------- tools
missing=()
for tool in cmake x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-g++-posix wine wineboot wineserver \
            xvfb-run Xvfb xauth; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
((${#missing[@]} == 0)) || fail "missing ${missing[*]} (scripts/install-deps.sh installs them)"
[[ -z $plugin || -f $plugin ]] || fail "no DLL at $plugin"

# ---------------------------------------------------------------- cross build
"$repo/scripts/build-glew-windows.sh"
thumbnails="$("$repo/scripts/linux-thumbnail.sh")"
cmake -S "$repo" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DZYLI_THUMBNAIL_DIR="$thumbnails" \
  -DCMAKE_BUILD_TYPE=Release \
  -DZYLI_BUILD_TESTS=ON >/dev/null
targets=(zyli_render_cases zyli_ledframe)
((run_tests)) && targets+=(zyli_tests zyli_effect_tests)
cmake --build "$build" -j2 --target "${targets[@]}"

# ---------------------------------------------------------------- Linux side
if ((compare)); then
  if [[ -z $linux_renderer || -z $linux_plugin ]]; then
    linux_build="${ZYLI_LINUX_BUILD:-$repo/build}"
    [[ -f $linux_build/CMakeCache.txt ]] || cmake -S "$repo" -B "$linux_build" >/dev/null
    cmake --build "$linux_build" -j2 --target zyli_render_cases zyli_ledframe
    linux_renderer="$linux_build/tests/windows/zyli_render_cases"
    linux_plugin="$linux_build/Zyli_LEDFrame.so"
  fi
  [[ -x $linux_renderer && -f $linux_plugin ]] || fail "no Linux renderer or library ($linux_renderer, $linux_plugin)"
fi

# ---------------------------------------------------------------- Wine
inner=(--inside-x)
[[ -n $plugin ]] && inner+=(--plugin "$plugin")
((compare && run_tests)) && inner+=(--compare)
((compare && !run_tests)) && inner+=(--compare-only)
status=0
# 24-bit colour: xvfb-run's default 8-bit screen has no GLX visual for GL 4.1.
# -noreset: an X server resets when its last client leaves, and refuses the
# clients that come while it does: each test's process is a new client.
ZYLI_WINE_PHASE=inside-x xvfb-run -a -s "-screen 0 640x480x24 -noreset" "$0" "${inner[@]}" || status=1

if ((compare)); then
  rm -rf "$build/renders/linux"
  mkdir -p "$build/renders/linux"
  "$linux_renderer" render "$linux_plugin" "$build/renders/linux" || status=1
  "$linux_renderer" compare "$build/renders/linux" "$build/renders/windows" || status=1
fi
exit "$status"
