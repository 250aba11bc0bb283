# Sourced by the stub failure tables: the stub's and the payload's sizes of
# the packed program $packed with coder $coder, from the packer's list
# $sizes, in $stub and $payload; the table ends at once when the list does
# not describe the file.
stub=$(awk -v c="$coder" '$1 == c { print $2 }' "$sizes")
payload=$(awk -v c="$coder" '$1 == c { print $3 }' "$sizes")
size=$(stat -c %s "$packed")
[ -n "$stub" ] && [ $((stub + payload)) -eq "$size" ] || { echo "FAIL: $sizes does not describe $packed"; exit 1; }
