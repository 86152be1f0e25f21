#!/usr/bin/env bash
# Runs one libFuzzer program and prints one line: executions, coverage, corpus size and
# findings. Exits 1 when it found a crash, a leak, a time-out or a memory overrun (the input
# is kept under WORK/findings/NAME/), 2 on a usage error.
#   run_fuzzer.sh [--runs N | --seconds N] --work DIR [--corpus DIR]
#                 [--seeds files|tags|lzma|images|actions|settings|none]
#                 [--dict FILE] [--splitter PATH] FUZZER
# Two modes:
# --runs N (the tests): every seed and regression input is replayed once, then N inputs are
#   made from them with a fixed random seed, from a fresh working corpus: the same run on
#   every machine, so that it fails only on a fault that is there for everyone.
# --seconds N (exploring, scripts/fuzz; QUILLANE_FUZZ_SECONDS asks for it too): mutates for
#   N seconds from a working corpus WORK/corpus/NAME that persists between runs, so that
#   a long run helps the ones after it.
# --seeds: files (whole movies), tags (one tag each, cut by the splitter), lzma (raw streams),
# images (the bitmap tags of each movie, cut by the splitter), actions (the movies' DoAction
# bodies behind a version byte), settings (settings files). Handmade seeds under seeds/KIND
# here come too. --dict: the dictionary (default: swf.dict here).
# Seeds come from the outside movies under --corpus, read where they are, and from the
# regression inputs kept with the tests.
set -uo pipefail
. "$(dirname "$0")/../scripts/lib/errors.sh"
quillane_trap_errors
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=15 runs="" work="" corpus="" seeds=none splitter="" fuzzer="" dict=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; runs=""; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --seeds) seeds=$2; shift 2 ;;
    --splitter) splitter=$2; shift 2 ;;
    --dict) dict=$2; shift 2 ;;
    -*) echo "run_fuzzer: unknown option $1" >&2; exit 2 ;;
    *) fuzzer=$1; shift ;;
  esac
done
[ -n "$fuzzer" ] && [ -x "$fuzzer" ] && [ -n "$work" ] || { echo "run_fuzzer: need --work and a fuzzer program" >&2; exit 2; }
# The environment may name the outside movies for a checkout that does not sit beside them,
# and ask for a longer run (scripts/fuzz does).
corpus=${QUILLANE_CORPUS:-$corpus}
if [ -n "${QUILLANE_FUZZ_SECONDS:-}" ]; then
  seconds=$QUILLANE_FUZZ_SECONDS
  runs=""
fi
case "$runs$seconds" in *[!0-9]*) echo "run_fuzzer: --runs and --seconds take whole numbers" >&2; exit 2 ;; esac
name=$(basename "$fuzzer")
mkdir -p "$work/corpus/$name" "$work/findings/$name" "$work/logs" "$work/seeds"

# Movies that make good seeds: small enough to mutate quickly.
movie_seeds() {
  [ -d "$corpus" ] && find -L "$corpus" -name '*.swf' -size -256k -type f
  find "$root/tests/regressions" -name '*.swf' -type f 2>/dev/null
}

seed_dirs=()
case "$seeds" in
  files)
    dir="$work/seeds/files"
    rm -rf "$dir" && mkdir -p "$dir"
    while read -r movie; do
      ln -sf "$movie" "$dir/$(echo "$movie" | md5sum | cut -c1-16).swf"
    done < <(movie_seeds)
    seed_dirs+=("$dir")
    ;;
  tags)
    dir="$work/seeds/tags"
    rm -rf "$dir" && mkdir -p "$dir"
    if [ -x "$splitter" ]; then
      mapfile -t movies < <(movie_seeds)
      [ ${#movies[@]} -gt 0 ] && "$splitter" "$dir" "${movies[@]}" >/dev/null 2>&1 || true
    fi
    find "$root/tests/regressions" -name '*.tag' -type f -exec cp {} "$dir/" \; 2>/dev/null
    seed_dirs+=("$dir")
    ;;
  lzma)
    # The property bytes and stream of every LZMA movie (a ZWS header holds 12 bytes
    # before them), and streams that xz writes from the uncompressed movies (13 bytes of
    # the .lzma form before the stream: properties, then an 8-byte size).
    dir="$work/seeds/lzma"
    rm -rf "$dir" && mkdir -p "$dir"
    n=0
    while read -r movie; do
      n=$((n + 1))
      case "$(head -c 3 "$movie")" in
        ZWS) tail -c +13 "$movie" >"$dir/zws-$n" ;;
        FWS) if command -v xz >/dev/null && xz --format=lzma -c "$movie" >"$dir/xz.tmp" 2>/dev/null; then
               { head -c 5 "$dir/xz.tmp"; tail -c +14 "$dir/xz.tmp"; } >"$dir/xz-$n"
             fi ;;
      esac
    done < <(movie_seeds)
    rm -f "$dir/xz.tmp"
    seed_dirs+=("$dir")
    ;;
  images)
    dir="$work/seeds/images"
    rm -rf "$dir" && mkdir -p "$dir"
    if [ -x "$splitter" ]; then
      mapfile -t movies < <([ -d "$corpus" ] && find -L "$corpus" -name '*.swf' -type f)
      [ ${#movies[@]} -gt 0 ] && "$splitter" --bitmaps "$dir" "${movies[@]}" >/dev/null 2>&1 || true
    fi
    find "$root/tests/regressions/images" -type f -exec cp {} "$dir/" \; 2>/dev/null
    seed_dirs+=("$dir")
    ;;
  actions)
    # DoAction bodies (tag code 12) behind a version byte of 8.
    dir="$work/seeds/actions"
    rm -rf "$dir" && mkdir -p "$dir"
    if [ -x "$splitter" ]; then
      mapfile -t movies < <(movie_seeds)
      [ ${#movies[@]} -gt 0 ] && "$splitter" "$dir/tags" "${movies[@]}" >/dev/null 2>&1 || true
      for tag in "$dir"/tags/tag012-*; do
        [ -f "$tag" ] && { printf '\x08'; tail -c +3 "$tag"; } >"$dir/${tag##*/}"
      done
      rm -rf "$dir/tags"
    fi
    find "$root/tests/regressions/actions" -type f -exec cp {} "$dir/" \; 2>/dev/null
    seed_dirs+=("$dir")
    ;;
  settings|none) ;;  # settings: the handmade seeds alone
  *) echo "run_fuzzer: unknown seed kind $seeds" >&2; exit 2 ;;
esac
# Small handmade inputs kept with the fuzzers, for what the outside movies lack.
[ -d "$here/seeds/$seeds" ] && seed_dirs+=("$here/seeds/$seeds")
[ -d "$corpus" ] || [ "$seeds" = settings ] || echo "$name: no outside movies at '$corpus' (set QUILLANE_CORPUS); starting from the kept corpus" >&2

log="$work/logs/$name.log"
findings="$work/findings/$name"
before=$(find "$findings" -type f | sort)
if [ -n "$runs" ]; then
  # A fresh working corpus, and as many runs as there are inputs to replay, plus N.
  corpus_dir="$work/replay/$name"
  rm -rf "$corpus_dir" && mkdir -p "$corpus_dir"
  replayed=0
  [ ${#seed_dirs[@]} -gt 0 ] && replayed=$(find -L "${seed_dirs[@]}" -type f | wc -l)
  mode=(-seed=1 -runs=$((replayed + runs)))
  span="$replayed inputs replayed and $runs made"
else
  corpus_dir="$work/corpus/$name"
  mode=(-max_total_time="$seconds")
  span="$seconds s"
fi
# An input counts as a hang, or is kept as slow, after 30 s: the heaviest bounded ones
# (the largest blurs at every pass, drawn eight times) take several seconds under the
# sanitizers on a busy machine.
status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  "$fuzzer" "${mode[@]}" -timeout=30 -report_slow_units=30 -rss_limit_mb=1536 -max_len=131072 \
  -dict="${dict:-$here/swf.dict}" -print_final_stats=1 -artifact_prefix="$findings/" \
  "$corpus_dir" "${seed_dirs[@]}" >"$log" 2>&1 || status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
last=$(grep -E '^#[0-9]+' "$log" | tail -1)
coverage=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
features=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
inputs=$(find "$corpus_dir" -type f | wc -l)
after=$(find "$findings" -type f | sort)
report="$work/logs/$name.report"
{
  printf '%s: %s executions (%s), coverage %s edges, %s features, corpus %s inputs, peak %s MB' \
    "$name" "${executions:-?}" "$span" "${coverage:-?}" "${features:-?}" "$inputs" "${peak:-?}"
  if [ "$status" -eq 0 ] && [ "$after" = "$before" ]; then
    echo ", no findings"
  else
    echo ", FOUND a fault (exit $status); log: $log"
    grep -E 'ERROR: |SUMMARY: |runtime error|Test unit written|^    #[0-9] ' "$log" | head -12
    comm -13 <(echo "$before") <(echo "$after") | sed '/^$/d; s/^/  input: /'
  fi
} | tee "$report"
if [ -n "$runs" ]; then rm -rf "$corpus_dir"; fi
if [ "$status" -eq 0 ] && [ "$after" = "$before" ]; then exit 0; fi
exit 1
