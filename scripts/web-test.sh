#!/bin/sh
# The web page's tests: builds the page and the node render tool
# (scripts/build.sh web), compares the web render tool with the native one
# (build/kelvarin-render, from scripts/build.sh test), checks that it waits
# on no FIFO under a cache file's name, then drives the page
# in Debian's headless Chromium through puppeteer-core (no browser download):
# the show (page_test), its storage (storage_test), small screens and touch
# (layout_test), its sound node (sound_test) and a host with a strict
# content policy (policy_test), offline and after a new build (offline_test).
# Missing packages are installed when this runs as root or with sudo.
set -eu
cd "$(dirname "$0")/.."

scripts/build.sh web

need=""
command -v chromium >/dev/null 2>&1 || need="$need chromium"
command -v npm >/dev/null 2>&1 || need="$need npm"
if [ -n "$need" ]; then
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y $need
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y $need
  else
    echo "the web tests need these Debian packages:$need" >&2
    exit 1
  fi
fi

if [ ! -x build/kelvarin-render ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build --target kelvarin-render
fi
status=0
rm -rf build-web/determinism-failures
tests/web/determinism.sh build/kelvarin-render build-web/kelvarin-render.js build-web/determinism-failures || status=1
tests/web/fifo.sh build-web/kelvarin-render.js || status=1

tests/web/npm_install.sh tests/web
for test in page_test storage_test layout_test sound_test policy_test offline_test; do
  node "tests/web/$test.mjs" build-web/page "$(command -v chromium)" || status=1
done
exit $status
