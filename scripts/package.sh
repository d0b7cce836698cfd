#!/usr/bin/env bash
# Builds the packages a user installs, into build/packages (and the web build into build/web).
#
#   scripts/package.sh deb        the Debian package of the desktop program (CPack, from a Release
#                                 build in build/release): build/packages/kestrin-db_VERSION_ARCH.deb
#   scripts/package.sh extension  the browser extension (Manifest V3): unpacked in build/extension,
#                                 zipped as build/packages/kestrin-db-extension-VERSION.zip
#   scripts/package.sh web        the interface as static files in build/web, for any web server
#
# Expects the dependencies that scripts/install-deps.sh installs.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

phase() { echo "== package: $*"; }
version="$(sed -n 's/^ *VERSION \([0-9][0-9.]*\)$/\1/p' CMakeLists.txt | head -n 1)"
jobs="$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)"
mkdir -p build/packages

ui_build() { npx vite build --config ui/vite.config.ts --outDir "$PWD/$1" --emptyOutDir; }

case "${1:-}" in
  deb)
    # build.sh --release builds the interface and configures build/release.
    bash scripts/build.sh --release
    phase "Debian package (cpack -> build/packages)"
    cmake --build build/release --parallel "$jobs" --target kestrin-ui kestrin-packaging-docs
    rm -f build/packages/kestrin-db_*.deb
    (cd build/release && cpack -G DEB -B "$PWD/../packages")
    rm -rf build/packages/_CPack_Packages
    ls -l build/packages/kestrin-db_*.deb
    ;;
  extension)
    phase "browser extension (-> build/extension, build/packages)"
    ui_build build/extension
    for size in 16 32 48 128; do
      cp "icons/${size}x${size}.png" "build/extension/icon-$size.png"
    done
    sed "s/@VERSION@/$version/" packaging/extension/manifest.json >build/extension/manifest.json
    # The popup is the same page with a size: a popup is as large as its page.
    cp packaging/extension/popup.css build/extension/popup.css
    sed 's|</head>|  <link rel="stylesheet" href="./popup.css">\n  </head>|' build/extension/index.html >build/extension/popup.html
    grep -q 'popup.css' build/extension/popup.html
    zip="build/packages/kestrin-db-extension-$version.zip"
    rm -f "$zip"
    # Fixed file times and order, no extra attributes: the same files give the same zip.
    (cd build/extension && find . -type f -exec touch -d 1980-01-01T00:00:00Z {} + &&
      find . -type f | LC_ALL=C sort | zip -q -X -9 "../../$zip" -@)
    ls -l "$zip"
    ;;
  web)
    phase "web build (-> build/web)"
    ui_build build/web
    echo "== package: serve build/web with any static web server, e.g. python3 -m http.server -d build/web"
    ;;
  *)
    echo "package: expected deb, extension or web" >&2
    exit 2
    ;;
esac
