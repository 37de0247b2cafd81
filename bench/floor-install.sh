#!/bin/sh
# floor-install.sh ARCHIVE HOME
#
# The installer's steps done by the shell, the least that this way of
# installing can cost: copy the archive to a new file in /tmp, make the
# bundle folder, unpack into it, remove the copy (also on the way out, so that
# a failed step does not leave it behind). The copy is created exclusively
# (noclobber) without spawning mktemp, as the installer does with mkstemps.
set -eu
archive=$1
destination=$2/.vst3/Hollowfen_2.vst3
copy=/tmp/hollowfen-floor.$$.tar

trap '[ ! -e "$copy" ] || rm -f "$copy"' EXIT
set -C
cat "$archive" > "$copy"
mkdir -p "$destination"
tar -xf "$copy" -C "$destination"
rm -f "$copy"
