# The Wine test rig: a virtual display, one fresh prefix, a drive letter for tests,
# all of it torn down by rig_stop (call it from an EXIT trap). RIG_SCREEN sets the display's
# size and depth (1280x1024x24 unless given).

rig_start() {
  RIG_DIR=$(mktemp -d "${TMPDIR:-/tmp}/quillane-rig.XXXXXX") || { echo "no temporary folder for the Wine rig" >&2; return 1; }
  export WINEPREFIX="$RIG_DIR/prefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [ -z "${RIG_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display number itself and writes it out once it listens: two rigs
    # started at once (several work trees share this machine) cannot take the same one.
    local fd n="" i
    exec {fd}>"$RIG_DIR/display"
    Xvfb -displayfd "$fd" -screen 0 "${RIG_SCREEN:-1280x1024x24}" -nolisten tcp >"$RIG_DIR/xvfb.log" 2>&1 &
    RIG_XVFB_PID=$!
    exec {fd}>&-
    for i in $(seq 1 200); do
      n=$(tr -dc '0-9' <"$RIG_DIR/display")
      [ -n "$n" ] && break
      kill -0 "$RIG_XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    [ -n "$n" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$n"
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb does not answer on $DISPLAY" >&2; return 1; }
  fi
  # Wine keeps its server's socket folder in TMPDIR: inside the rig, it goes with the rig.
  mkdir -p "$RIG_DIR/tmp" || { echo "no temporary folder for Wine in $RIG_DIR" >&2; return 1; }
  RIG_OUTER_TMPDIR=${TMPDIR-}
  export TMPDIR="$RIG_DIR/tmp"
  # A prefix has been seen to come out of wineboot unusable (every program then failed with
  # "could not load kernel32.dll"): one that cannot run a command is made again, up to
  # three times.
  local attempt ready=""
  for attempt in 1 2 3; do
    wine wineboot -i >"$RIG_DIR/wineboot.log" 2>&1 || true
    wineserver -w || true
    if [ "$(wine cmd.exe /c echo ready 2>/dev/null | tr -d '\r')" = ready ]; then
      ready=1
      break
    fi
    echo "the Wine prefix cannot run a command (attempt $attempt): $(tail -n 3 "$RIG_DIR/wineboot.log" | tr '\n' ' ')" >&2
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  done
  [ -n "$ready" ] || { echo "the Wine prefix could not be made" >&2; return 1; }
  # Keep one server alive so that each test program starts quickly. The check above leaves
  # its own server running for a few seconds, and a second one cannot start beside it:
  # wait for that one to end first.
  wineserver -w || true
  wineserver -p || { echo "the Wine server could not be started for $WINEPREFIX" >&2; return 1; }
  # T: is a drive whose root is a temporary folder, for tests that need a drive root.
  mkdir -p "$RIG_DIR/tdrive" "$RIG_DIR/work" &&
    ln -sfn "$RIG_DIR/tdrive" "$WINEPREFIX/dosdevices/t:" ||
    { echo "the test drive T: could not be made in $WINEPREFIX" >&2; return 1; }
  export QUILLANE_TEST_DRIVE='T:'
  export QUILLANE_TEST_TMP="Z:$(echo "$RIG_DIR/work" | tr '/' '\\')"
}

rig_stop() {
  # Stopped and waited for, so that nothing of the rig outlives the script that started it.
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "${RIG_XVFB_PID:-}" ]; then
    kill "$RIG_XVFB_PID" >/dev/null 2>&1 || true
    wait "$RIG_XVFB_PID" 2>/dev/null || true
    RIG_XVFB_PID=""
  fi
  if [ -n "${RIG_DIR:-}" ]; then
    # A test that stopped half-way may have left a small volume mounted in its folder, or a
    # folder immutable (chattr +i).
    awk -v dir="$RIG_DIR/" 'index($2, dir) == 1 { print $2 }' /proc/mounts |
      xargs -r -n1 umount >/dev/null 2>&1 || true
    chattr -R -i "$RIG_DIR/work" >/dev/null 2>&1 || true
    rm -rf "$RIG_DIR"
    RIG_DIR=""
    if [ -n "${RIG_OUTER_TMPDIR:-}" ]; then export TMPDIR=$RIG_OUTER_TMPDIR; else unset TMPDIR; fi
  fi
  return 0
}
