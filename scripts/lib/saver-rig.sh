# Playing a movie in the real saver under Wine, for the scripts that measure it
# (saver-perf, saver-memory). Needs a started Wine rig (scripts/lib/wine-rig.sh): every
# function works in the rig's prefix ($WINEPREFIX) and display ($DISPLAY), so several rigs
# may each run a saver at once.
#
# The saver writes its counters to the file named by QUILLANE_FRAME_STATS once a second:
# milliseconds, ticks, advanced (frames moved on), drawn, unchanged, pixels_copied,
# dropped, working_set, peak_working_set (bytes), one "key value" a line.

# Z:\... for a path of this machine.
winpath() { echo "Z:$1" | tr '/' '\\'; }

# The movie's frame rate and frame count, from its header: "RATE COUNT".
movie_rate() {
  python3 - "$1" <<'PY'
import lzma, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
body = data[8:]
try:
    if data[:3] == b"CWS":
        body = zlib.decompressobj().decompress(body, 64)
    elif data[:3] == b"ZWS":
        props = data[12:17]
        filt = lzma._decode_filter_properties(lzma.FILTER_LZMA1, props)
        body = lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[filt]).decompress(data[17:], 64)
    nbits = body[0] >> 3
    skip = (5 + 4 * nbits + 7) // 8
    rate = struct.unpack("<H", body[skip:skip + 2])[0] / 256
    count = struct.unpack("<H", body[skip + 2:skip + 4])[0]
    print(f"{rate:g} {count}")
except Exception:
    print("0 0")
PY
}

# The process of our prefix that runs the program (not the command shell that started it).
find_saver() {
  local pid
  for pid in $(pgrep -f 'Quillane.scr'); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" &&
      tr '\0' '\n' 2>/dev/null <"/proc/$pid/cmdline" | head -n 1 | grep -q 'Quillane.scr$' &&
      { echo "$pid"; return; }
  done
}

# The Wine server of our prefix.
find_wineserver() {
  local pid
  for pid in $(pgrep wineserver); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" &&
      { echo "$pid"; return; }
  done
}

# saver_start SCR MOVIE MODE PROFILE
# Writes a settings file for MOVIE in MODE (0 transparent, 1 filled) into the folder PROFILE
# (the user's profile folder the saver reads it from) and starts SCR /s with its counters
# going to PROFILE/stats.txt. Waits up to a minute for the program and its first counters.
# Sets SAVER_PID (the program), SAVER_LAUNCHER (the shell that started it) and SAVER_STATS;
# on failure sets SAVER_ERROR to why, stops what started and returns 1.
saver_start() {
  local scr=$1 movie=$2 mode=$3 profile=$4
  mkdir -p "$profile"
  printf '%s\r\n000000\r\n%s\r\nENGMUI\r\n' "$mode" "$(winpath "$movie")" >"$profile/pelomirt.cfg"
  SAVER_STATS="$profile/stats.txt"
  rm -f "$SAVER_STATS"
  QUILLANE_FRAME_STATS=$(winpath "$SAVER_STATS") \
    wine cmd /c "set USERPROFILE=$(winpath "$profile")&& $(winpath "$scr") /s" >/dev/null 2>&1 &
  SAVER_LAUNCHER=$!
  SAVER_PID=""
  local _
  for _ in $(seq 1 600); do
    SAVER_PID=$(find_saver)
    [ -n "$SAVER_PID" ] && [ -f "$SAVER_STATS" ] && break
    sleep 0.1
  done
  if [ -z "$SAVER_PID" ] || [ ! -f "$SAVER_STATS" ]; then
    SAVER_ERROR="the saver did not start within a minute (process: ${SAVER_PID:-none},"
    SAVER_ERROR+=" counters: $([ -f "$SAVER_STATS" ] && echo yes || echo none))"
    [ -n "$SAVER_PID" ] && kill "$SAVER_PID" 2>/dev/null
    kill "$SAVER_LAUNCHER" 2>/dev/null
    wait "$SAVER_LAUNCHER" 2>/dev/null
    return 1
  fi
  xdotool mousemove "$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] - 1, d[2] - 1 }')" \
    >/dev/null 2>&1  # out of the way, moving: not a resting mouse
  return 0
}

# Ends the saver started last as a user would, with a key press; kills it when it has not
# ended within 10 s. Sets SAVER_NOTE to " (did not end on a key)" then, to "" otherwise.
saver_stop() {
  local _
  xdotool search --name 'Quillane ScrenSaver' windowfocus --sync key space >/dev/null 2>&1
  for _ in $(seq 1 100); do
    kill -0 "$SAVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$SAVER_PID" 2>/dev/null; then
    kill "$SAVER_PID" 2>/dev/null
    SAVER_NOTE=" (did not end on a key)"
  else
    SAVER_NOTE=""
  fi
  wait "$SAVER_LAUNCHER" 2>/dev/null
  return 0
}
