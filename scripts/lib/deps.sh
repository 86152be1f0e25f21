# Installs the Debian packages that the build and the tests need, when any is missing.
quillane_packages=(
  cmake ninja-build g++ pkg-config
  mingw-w64 libz-mingw-w64-dev binutils-mingw-w64
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libgif-dev liblzma-dev xz-utils googletest
  libcairo2-dev
  # the system's fonts in the native build: outlines, matching, metric-compatible faces, and
  # Noto Sans, the default sans font of the reference pictures
  libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core fonts-noto-core
  wine wine64 xvfb xdotool x11-utils x11-xserver-utils imagemagick e2fsprogs
  # the sanitizer build and the fuzzers
  clang libclang-rt-14-dev llvm
)

quillane_ensure_deps() {
  local missing=() p
  for p in "${quillane_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  # Another install may be running (several work trees share one machine): wait for it.
  local wait_lock=(-o DPkg::Lock::Timeout=600)
  $sudo apt-get "${wait_lock[@]}" update -q >&2 || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_lock[@]}" install -y -q \
    --no-install-recommends "${missing[@]}" >&2
}
