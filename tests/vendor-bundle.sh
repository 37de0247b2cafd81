#!/bin/sh
# vendor-bundle.sh SOURCE-DIR PLUGIN.so
#
# Builds the installer around bundles that a vendor might hand over:
# a ready tar with its own modes and an inner link, which must install
# exactly as given, and a broken folder, which must stop the build with a
# message that names the fault.
set -eu

source=$(cd "$1" && pwd)
plugin=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/hollowfen-vendor.XXXXXX")
trap 'rm -rf "$work"' EXIT

configure() {
  cmake -S "$source" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DHOLLOWFEN_BUNDLE="$2" >/dev/null
}

# A vendor's tar: GNU format, its own modes, an inner symbolic link.
bundle=$work/vendor/Hollowfen_2.vst3
mkdir -p "$bundle/Contents/x86_64-linux" "$bundle/Contents/Resources/Presets"
cp "$plugin" "$bundle/Contents/x86_64-linux/Hollowfen_2.so"
cp "$source/payload/Contents/Resources/moduleinfo.json" "$bundle/Contents/Resources/"
printf 'hall\n' > "$bundle/Contents/Resources/Presets/Large Hall.preset"
ln -s "Presets/Large Hall.preset" "$bundle/Contents/Resources/default.preset"
chmod 0750 "$bundle/Contents/Resources/Presets"
chmod 0600 "$bundle/Contents/Resources/Presets/Large Hall.preset"
chmod 0700 "$bundle/Contents/x86_64-linux/Hollowfen_2.so"
tar --format=gnu -C "$bundle" -cf "$work/vendor.tar" .

configure "$work/good" "$work/vendor.tar"
cmake --build "$work/good" --target end-to-end-tests >/dev/null
cmp "$work/vendor.tar" "$work/good/bundle/Hollowfen_2.vst3.tar"
"$work/good/tests/end-to-end-tests" \
  --gtest_filter='EndToEndTest.AcceptedRun*:EndToEndTest.ExistingInstallation*'

# A folder without the plug-in's module.
mkdir -p "$work/broken/Contents/Resources"
cp "$source/payload/Contents/Resources/moduleinfo.json" "$work/broken/Contents/Resources/"
configure "$work/bad" "$work/broken"
if cmake --build "$work/bad" --target hollowfen-setup >"$work/bad.log" 2>&1; then
  echo "a bundle without its module was accepted"
  exit 1
fi
if ! grep -q 'Contents/x86_64-linux/Hollowfen_2.so' "$work/bad.log"; then
  echo "the build failed without naming the missing module:"
  cat "$work/bad.log"
  exit 1
fi
grep 'hollowfen-bundle-check' "$work/bad.log"
echo "vendor bundles: ok"
