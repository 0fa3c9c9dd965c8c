# Installs the Debian packages that building and testing need, skipping what is already there.
# Sourced by tools/test and tools/run, which call ensure_brim_packages, and by tools/release, which
# calls ensure_release_packages. wixl builds the installer (the install test builds one too), and
# msitools writes what wixl cannot into it and lets the install test read its tables; osslsigncode
# signs the release (openssl makes the signing test's certificate); python3 writes the Wine
# prefixes' test glyph font.
brim_packages=(cmake ninja-build g++ googletest libgtest-dev libbenchmark-dev clang clang-format
               g++-mingw-w64-x86-64-posix wine64 xvfb xauth x11-utils imagemagick wixl msitools
               osslsigncode openssl python3)
brim_release_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wixl msitools osslsigncode)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

# The libFuzzer and sanitizer runtimes come in a package named for the major version of the clang
# that is installed (libclang-rt-14-dev for clang 14), so it is chosen once clang is there.
clang_runtime_package() {
  local major
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
  [ -n "$major" ] || return 1
  echo "libclang-rt-$major-dev"
}

ensure_brim_packages() {
  ensure_packages "${brim_packages[@]}" || return 1
  local runtime
  if ! runtime=$(clang_runtime_package); then
    echo "packages.sh: cannot tell the version of the installed clang" >&2
    return 1
  fi
  ensure_packages "$runtime"
}

ensure_release_packages() {
  ensure_packages "${brim_release_packages[@]}"
}
