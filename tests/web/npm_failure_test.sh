#!/bin/sh
# npm_install.sh with an npm that fails as one that cannot verify the
# registry's certificate does: status 1, npm's own line, and what failed
# and how to mend it, on standard error.
set -u
install=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvarin-npm-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/web"
cat >"$scratch/bin/npm" <<'NPM'
#!/bin/sh
echo "npm ERR! code UNABLE_TO_VERIFY_LEAF_SIGNATURE" >&2
exit 1
NPM
chmod +x "$scratch/bin/npm"
PATH=$scratch/bin:$PATH sh "$install" "$scratch/web" 2>"$scratch/err"
status=$?
fail() { echo "FAIL: $*" >&2; cat "$scratch/err" >&2; exit 1; }
[ "$status" = 1 ] || fail "status $status, not 1"
grep -q 'UNABLE_TO_VERIFY_LEAF_SIGNATURE' "$scratch/err" || fail "npm's own line is not shown"
grep -q "'npm ci' in $scratch/web failed" "$scratch/err" || fail "what failed is not said"
grep -q 'npm config set cafile' "$scratch/err" || fail "the mend is not said"
echo "a failing npm ci is said with its reason"
