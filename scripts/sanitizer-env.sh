# Sourced by the sanitizer and fuzz scripts: every finding stops the process
# with a report; leaks are checked at exit, except the driver's own.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Thread-local storage is not scanned (use_tls=0): the GL driver stack loads
# and unloads libraries with dynamic TLS, and LeakSanitizer's tracer crashes
# on the stale slot a process keeps for one ("Tracer caught signal 11" at
# exit, seen from ctest). Scanning fewer roots can only report more leaks,
# never hide one; glibc's own loader allocation that only TLS reached is
# suppressed by name.
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-driver.supp:print_suppressions=0:use_tls=0"
export MESA_SHADER_CACHE_DISABLE=true
