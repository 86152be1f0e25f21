# The Wine test rig: a virtual display, one fresh prefix, a drive letter for tests,
# all of it torn down by rig_stop (call it from an EXIT trap).

rig_start() {
  RIG_DIR=$(mktemp -d /tmp/quillane-rig.XXXXXX)
  export WINEPREFIX="$RIG_DIR/prefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [ -z "${RIG_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
    local n=90
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$RIG_DIR/xvfb.log" 2>&1 &
    RIG_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 100); do
      xdpyinfo >/dev/null 2>&1 && break
      sleep 0.1
    done
    xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start" >&2; return 1; }
  fi
  wine wineboot -i >"$RIG_DIR/wineboot.log" 2>&1
  wineserver -w
  # Keep one server alive so that each test program starts quickly.
  wineserver -p
  # T: is a drive whose root is a temporary folder, for tests that need a drive root.
  mkdir -p "$RIG_DIR/tdrive" "$RIG_DIR/work"
  ln -sfn "$RIG_DIR/tdrive" "$WINEPREFIX/dosdevices/t:"
  export QUILLANE_TEST_DRIVE='T:'
  export QUILLANE_TEST_TMP="Z:$(echo "$RIG_DIR/work" | tr '/' '\\')"
}

rig_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  [ -n "${RIG_XVFB_PID:-}" ] && kill "$RIG_XVFB_PID" >/dev/null 2>&1
  # A test that stopped half-way may have left a folder immutable (chattr +i).
  [ -n "${RIG_DIR:-}" ] && chattr -R -i "$RIG_DIR/work" >/dev/null 2>&1
  [ -n "${RIG_DIR:-}" ] && rm -rf "$RIG_DIR"
  return 0
}
