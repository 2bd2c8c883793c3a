#!/usr/bin/env bash
# Fuzzes the host boundary for a bounded time (ZYLI_FUZZ_SECONDS, default 90)
# from the corpus in tests/reliability/fuzz-corpus. A crash input lands in
# tests/reliability/fuzz-regressions/ (keep it: every build replays that folder
# as a test) and fails the run; new interesting inputs go to build-sanitize/
# fuzz-new/ for `-merge=1` into the corpus by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-sanitized.sh
source scripts/sanitizer-env.sh
corpus=tests/reliability/fuzz-corpus
findings=tests/reliability/fuzz-regressions
fresh=build-sanitize/fuzz-new
mkdir -p "$fresh"
build-sanitize/tests/reliability/zyli-fuzz -max_total_time="${ZYLI_FUZZ_SECONDS:-90}" -max_len=512 \
  -timeout=120 -report_slow_units=120 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" "$fresh" "$corpus"
