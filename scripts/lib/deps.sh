# Installs the Debian packages that the build and the tests need, when any is missing.
quillane_packages=(
  cmake ninja-build g++ pkg-config
  mingw-w64 libz-mingw-w64-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev liblzma-dev xz-utils googletest
  wine wine64 xvfb xdotool x11-utils x11-xserver-utils imagemagick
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
  $sudo apt-get update -q >&2 || return 1
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >&2
}
