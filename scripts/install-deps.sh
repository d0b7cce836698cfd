#!/usr/bin/env bash
# Installs what Kestrin DB needs to build and run, and only what is missing.
#
#   scripts/install-deps.sh            what building and running need
#   scripts/install-deps.sh --run      that, plus the database `make run` starts: the newest real
#                                      Weaviate server release, built from its Go module (weaviate-server.sh)
#   scripts/install-deps.sh --package  that, plus the tools that make the packages (scripts/package.sh)
#   scripts/install-deps.sh --test     that, plus what the tests need (Chromium, and every listed
#                                      real Weaviate server release)
#
# Works on Debian 12 as root, or as a normal user through sudo (only the
# apt-get calls are run with sudo). Safe to run again: when nothing is
# missing it changes nothing and asks no package server. Where there is no
# apt-get (macOS), it only checks that the build tools are there.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# Debian packages. Building: the C++ toolchain, CMake, and the desktop shell's libraries (GTK 3 +
# WebKitGTK, libcurl, Brotli, nlohmann/json, Mozilla's CA list, libsecret for the system keyring that keeps
# the keys of saved connections), and the fonts the interface draws
# with: Inter, first in its font stack, and a colour emoji font for the symbols of its texts (❤️, 🗑);
# without them every machine falls back to another font and draws empty boxes.
run_packages=(cmake g++ make pkg-config libwebkit2gtk-4.1-dev libgtk-3-dev libcurl4-openssl-dev
  libbrotli-dev nlohmann-json3-dev libsecret-1-dev ca-certificates fonts-inter fonts-noto-color-emoji)
# Testing only: the browser that the end-to-end tests drive (test tools never download a browser
# of their own; they use Debian's /usr/bin/chromium), local HTTP servers for the native fetch
# tests, certificates, the virtual display, WebKit's WebDriver and xdotool (reads the native
# window's title and size) for the desktop tests, a Secret Service of the tests' own (GNOME Keyring on a
# private session bus, dbus-daemon; secret-tool reads what it holds), GoogleTest for the native unit tests, and clang with
# its runtime (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer, ThreadSanitizer) for the fuzzers
# and the sanitizer builds of the native tests.
test_packages=(chromium libgtest-dev libcpp-httplib-dev openssl xvfb webkit2gtk-driver xdotool gnome-keyring
  dbus-daemon libsecret-tools clang libclang-rt-14-dev)
# Making the packages: dpkg-shlibdeps (dpkg-dev) finds the Debian package's library dependencies for
# CPack, and zip packs the browser extension. Testing them: debootstrap makes the Debian 12 folder the
# Debian package is installed into, lintian and appstreamcli (appstream) check it.
package_packages=(dpkg-dev zip)
package_test_packages=(debootstrap lintian appstream)

# Node.js: Vitest 4 and Vite 8 need 20.19 or later.
node_min_major=20
node_min_minor=19

with_tests=0
with_packaging=0
with_server=0
for arg in "$@"; do
  case "$arg" in
    --test) with_tests=1 ;;
    --run) with_server=1 ;;
    --package) with_packaging=1 ;;
    -h | --help)
      sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "install-deps: unknown argument '$arg' (expected --run, --test or --package)" >&2
      exit 2
      ;;
  esac
done

say() { echo "install-deps: $*"; }
die() {
  echo "install-deps: error: $*" >&2
  exit 1
}

# --- System packages -----------------------------------------------------------

wanted=("${run_packages[@]}")
if ((with_tests || with_packaging)); then
  wanted+=("${package_packages[@]}")
fi
if ((with_tests)); then
  wanted+=("${test_packages[@]}" "${package_test_packages[@]}")
fi

is_installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

if command -v dpkg-query >/dev/null 2>&1 && command -v apt-get >/dev/null 2>&1; then
  missing=()
  for pkg in "${wanted[@]}"; do
    is_installed "$pkg" || missing+=("$pkg")
  done

  if ((${#missing[@]} > 0)); then
    if ((EUID == 0)); then
      as_root=()
    elif command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      die "missing Debian packages (${missing[*]}); run this script as root or install sudo"
    fi
    say "installing Debian packages: ${missing[*]}"
    "${as_root[@]}" apt-get update
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  else
    say "Debian packages present: ${wanted[*]}"
  fi
else
  # Not Debian (e.g. macOS with Homebrew): check the tools, install nothing.
  missing=()
  for tool in cmake c++ make pkg-config; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if ((${#missing[@]} > 0)); then
    die "missing tools: ${missing[*]}; on macOS: xcode-select --install && brew install cmake pkg-config googletest"
  fi
  say "no apt-get here: checked the build tools only (cmake, c++, make, pkg-config)"
fi

# --- Node.js and npm -----------------------------------------------------------

command -v node >/dev/null 2>&1 ||
  die "Node.js is not installed; install Node.js ${node_min_major}.${node_min_minor} or later (with npm) and run this again"
command -v npm >/dev/null 2>&1 ||
  die "npm is not installed; install npm (it comes with Node.js ${node_min_major}.${node_min_minor} or later) and run this again"

node_version="$(node -p 'process.versions.node')"
IFS=. read -r node_major node_minor _ <<<"$node_version"
if ((node_major < node_min_major || (node_major == node_min_major && node_minor < node_min_minor))); then
  die "Node.js $node_version is too old; Kestrin DB needs ${node_min_major}.${node_min_minor} or later"
fi
say "Node.js $node_version, npm $(npm --version)"

# --- npm packages --------------------------------------------------------------

# The stamp records the last `npm ci` that finished. npm ci runs again when
# node_modules is missing, or when package.json or package-lock.json changed
# since then.
stamp=node_modules/.kestrin-npm-ci.stamp

if [[ -d node_modules && ! -e "$stamp" && -e node_modules/.package-lock.json &&
  ! package-lock.json -nt node_modules/.package-lock.json ]]; then
  # node_modules was installed before this script existed (npm's own record of
  # the install is not older than the lockfile): adopt it instead of reinstalling.
  touch "$stamp"
fi

if [[ ! -d node_modules || ! -e "$stamp" || package-lock.json -nt "$stamp" || package.json -nt "$stamp" ]]; then
  say "installing npm packages (npm ci)"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
  touch "$stamp"
else
  say "npm packages up to date"
fi

# --- Checks ----------------------------------------------------------------------

if ((with_tests)); then
  chromium="${CHROMIUM_PATH:-/usr/bin/chromium}"
  [[ -x "$chromium" ]] || die "$chromium is missing: the browser tests need Chromium (Debian package chromium, or set CHROMIUM_PATH)"
fi

# --- The real Weaviate server ------------------------------------------------------

# When a release cannot be built, `make run` says so and starts the sandbox, and scripts/test.sh
# says so again and skips what needs it (or fails on CI), so everything else still runs.
# shellcheck source=weaviate-server.sh
source scripts/weaviate-server.sh
if ((with_tests)); then
  weaviate_build || true
elif ((with_server)); then
  weaviate_build_one "$weaviate_version" || true
fi

say "done"
