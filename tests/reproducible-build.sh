#!/bin/sh
# reproducible-build.sh SOURCE-DIR
#
# Builds the installer twice from SOURCE-DIR, in two build folders whose
# names differ in length and content, and requires the two executables and
# the two embedded archives to be the same bytes.
set -eu

source=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/hollowfen-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT

build() {
  cmake -S "$source" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$1" --target hollowfen-setup >/dev/null
}

build "$work/a"
build "$work/second-build-folder"

status=0
for file in hollowfen-setup bundle/Hollowfen_2.vst3.tar bundle/Hollowfen_2.vst3.tar.xxh3; do
  if cmp "$work/a/$file" "$work/second-build-folder/$file"; then
    echo "identical: $file ($(sha256sum < "$work/a/$file" | cut -c1-16))"
  else
    echo "DIFFERENT: $file"
    status=1
  fi
done
if grep -q -a -e "$work" "$work/a/hollowfen-setup"; then
  echo "the build folder's path is in the executable"
  status=1
fi
exit $status
