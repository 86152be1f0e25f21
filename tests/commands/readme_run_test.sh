#!/usr/bin/env bash
# Runs the README's run command as a new user would: from the checkout, with no display of
# their own, for the saver (/s), the dialog (/c) and the demo. Each run must print exit code
# 0 and the screenshot's path, the screenshot must be new and show more than one colour, and
# nothing the run started (its virtual display, its Wine server, the program) may outlive it.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

# The processes whose TMPDIR is $1 or a folder in it: everything a run started inherits it.
processes_of() {
  local dir=$1 pid
  for pid in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$pid/environ" | grep -qE "^TMPDIR=$dir(/.*)?$" &&
      echo "${pid#/proc/} $(tr '\0' ' ' 2>/dev/null <"$pid/cmdline" | cut -c1-100)"
  done
  return 0
}

failures=0
fail() {
  echo "FAIL $mode: $*"
  failures=$((failures + 1))
}

for mode in /s /c demo; do
  tmp=$(mktemp -d /tmp/quillane-run-test.XXXXXX)
  started=$(date +%s)
  rc=0
  env -u DISPLAY -u WINEPREFIX -u WINEARCH -u WINEDEBUG -u WINEDLLOVERRIDES -u RIG_KEEP_DISPLAY \
    TMPDIR="$tmp" timeout 900 bash scripts/run "$mode" >"$tmp/output" 2>&1 </dev/null || rc=$?
  echo "== scripts/run $mode (exit $rc, $(($(date +%s) - started)) s)"
  sed 's/^/   /' "$tmp/output"
  [ "$rc" -eq 0 ] || fail "scripts/run exited with $rc"
  grep -qx 'exit code: 0' "$tmp/output" || fail "it did not print 'exit code: 0'"
  shot=$(sed -n 's/^screenshot: //p' "$tmp/output" | tail -1)
  if [ -z "$shot" ]; then
    fail "it did not print the screenshot's path"
  elif [ ! -f "$shot" ]; then
    fail "the screenshot $shot does not exist"
  elif [ "$(stat -c %Y "$shot")" -lt "$started" ]; then
    fail "the screenshot $shot is older than the run"
  else
    colours=$(identify -format '%k' "$shot" 2>/dev/null || echo 0)
    [ "${colours:-0}" -gt 1 ] || fail "the screenshot $shot is one flat colour (or unreadable)"
    if [ -n "${QUILLANE_ARTIFACTS:-}" ]; then
      mkdir -p "$QUILLANE_ARTIFACTS" && cp "$shot" "$QUILLANE_ARTIFACTS/readme-run-${mode#/}.png"
    fi
  fi
  left=$(processes_of "$tmp")
  if [ -n "$left" ]; then
    fail "left behind: $(echo "$left" | tr '\n' ';')"
    echo "$left" | cut -d' ' -f1 | xargs -r kill -9 2>/dev/null
  fi
  leftover=$(ls -A "$tmp" | grep -vx output)
  [ -z "$leftover" ] || fail "left behind in its temporary folder: $(echo "$leftover" | tr '\n' ' ')"
  rm -rf "$tmp"
done
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the README's run command works for /s, /c and demo"
