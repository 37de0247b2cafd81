#!/bin/sh
# pack-bundle.sh INPUT OUTPUT.tar
#
# Packs a bundle directory into a GNU tar archive that is the same bytes on
# every machine: members sorted by name, "./" first, owner and group 0, one
# fixed time, directories and executables 0755, other files 0644. A ready tar
# file is taken as it is.
set -eu

input=$1
output=$2
fixedTime=@1767225600  # 2026-01-01 00:00:00 UTC

if [ -f "$input" ]; then
  cp "$input" "$output.tmp"
  mv "$output.tmp" "$output"
  exit 0
fi
if [ ! -d "$input" ]; then
  echo "pack-bundle.sh: $input is neither a bundle directory nor a tar file" >&2
  exit 1
fi

stage=$(mktemp -d "${TMPDIR:-/tmp}/hollowfen-pack.XXXXXX")
trap 'rm -rf "$stage"' EXIT
cp -R "$input/." "$stage/"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -perm -u+x -exec chmod 0755 {} +
find "$stage" -type f ! -perm -u+x -exec chmod 0644 {} +

LC_ALL=C tar --create --format=gnu --sort=name \
  --owner=0 --group=0 --numeric-owner --mtime="$fixedTime" \
  --file="$output.tmp" -C "$stage" .
mv "$output.tmp" "$output"
