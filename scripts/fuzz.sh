#!/usr/bin/env bash
# Fuzzes for a bounded time: the host boundary (ZYLI_FUZZ_SECONDS, default 90)
# from tests/reliability/fuzz-corpus, then the still-picture decoding
# (ZYLI_PICTURE_FUZZ_SECONDS, default 60) from tests/reliability/picture-corpus.
# A crash input lands in the target's regressions folder (fuzz-regressions/,
# picture-regressions/; keep it: every build replays those folders as tests)
# and fails the run; new interesting inputs go to build-sanitize/fuzz-new/ and
# build-sanitize/picture-fuzz-new/ for `-merge=1` into the corpus by hand.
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

corpus=tests/reliability/picture-corpus
findings=tests/reliability/picture-regressions
fresh=build-sanitize/picture-fuzz-new
mkdir -p "$fresh"
build-sanitize/tests/reliability/zyli-picture-fuzz -max_total_time="${ZYLI_PICTURE_FUZZ_SECONDS:-60}" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "$fresh" "$corpus"
