# Adds up test results: GoogleTest reports per test case, and for a CTest test that left
# no report (a crash, a time-out, a program of another kind) its CTest verdict counts as one.

# Prints "passed failed skipped" for one GoogleTest XML report.
_count_gtest_xml() {
  awk '
    /<testcase / { if (open) tally(); open = 1; failed = 0; skipped = ($0 ~ /result="skipped"/ || $0 ~ /status="notrun"/); if ($0 ~ /\/>[[:space:]]*$/) { tally(); open = 0 } ; next }
    /<failure/ { failed = 1 }
    /<\/testcase>/ { if (open) tally(); open = 0 }
    function tally() { if (skipped) s++; else if (failed) f++; else p++ }
    END { printf "%d %d %d\n", p, f, s }
  ' "$1"
}

# summarise_results DIR RUN... : sets SUMMARY_PASSED, SUMMARY_FAILED, SUMMARY_SKIPPED
summarise_results() {
  local dir=$1
  shift
  SUMMARY_PASSED=0 SUMMARY_FAILED=0 SUMMARY_SKIPPED=0
  local run name status p f s
  for run in "$@"; do
    local junit="$dir/$run.junit.xml"
    [ -f "$junit" ] || continue
    # One line per CTest test: name and status.
    while read -r name status; do
      if [ -f "$dir/$run/$name.xml" ]; then
        read -r p f s < <(_count_gtest_xml "$dir/$run/$name.xml")
        # A program that failed after writing its report (a crash at exit) still fails.
        if [ "$status" = "fail" ] && [ "$f" -eq 0 ]; then f=1; fi
      else
        p=0 f=0 s=0
        case "$status" in
          run) p=1 ;;
          disabled | notrun) s=1 ;;
          *) f=1 ;;
        esac
      fi
      SUMMARY_PASSED=$((SUMMARY_PASSED + p))
      SUMMARY_FAILED=$((SUMMARY_FAILED + f))
      SUMMARY_SKIPPED=$((SUMMARY_SKIPPED + s))
      printf '%-12s %-40s %s passed, %s failed, %s skipped\n' "$run" "$name" "$p" "$f" "$s"
    done < <(sed -n 's/.*<testcase name="\([^"]*\)"[^>]*status="\([^"]*\)".*/\1 \2/p' "$junit")
  done
}
