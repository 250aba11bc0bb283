#!/bin/sh
# npm_install.sh DIR: installs the page tests' packages (puppeteer-core,
# axe-core) into DIR/node_modules as DIR/package-lock.json pins them, with
# no browser download. npm says little with --silent, so a failure is said
# here in a few lines: npm's own last lines, then what failed and what
# usually mends it (a registry out of reach, a proxy, a certificate npm
# cannot verify). Exit status: npm's success, or 1.
set -u
dir=$1
log=$(mktemp "${TMPDIR:-/tmp}/kelvarin-npm.XXXXXX") || exit 1
if (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --silent) >"$log" 2>&1; then
  rm -f "$log"
  exit 0
fi
tail -n 20 "$log" >&2
rm -f "$log"
cat >&2 <<TEXT
'npm ci' in $dir failed, so the page tests cannot run. Is the npm registry
reachable ('npm ping')? Behind a proxy: npm config set proxy URL. If npm cannot
verify the registry's certificate: npm config set cafile FILE (the proxy's or
your organisation's certificate).
TEXT
exit 1
