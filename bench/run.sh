#!/bin/bash
# bench/run.sh [--quick] [--out DIR] [--work DIR] [--reps N] [--sizes "1 64 512"]
#
# Builds the setup utility with the sample bundle and with bundles of 1, 64
# and 512 MiB of incompressible data, then measures, in one run:
#   - the install phase of each against a bare `tar -xf` of the same archive,
#     the same steps done by a shell script (bench/floor-install.sh), and
#     self-extracting archives of the same bundle made with makeself, gzip
#     (its default) and --nocomp; round-robin, one of each per round;
#   - the whole run's time and peak memory against the bundle size;
#   - the pacing of a whole accepted run against its floor (line feeds x
#     20 ms), with the sample bundle;
#   - the throughput of the archive checksum on 64 MiB, against the install
#     phase of the 64 MiB bundle.
# Full mode runs 15 rounds (about 6 minutes on 2 cores); --quick runs 3
# (about 2 minutes), --reps N any other number.
# Prints one summary and writes CSV files, the summary and a plot to --out
# (default /tmp/hollowfen-bench). Everything else is built and unpacked in a
# scratch folder (--work, default a new folder under $TMPDIR or /tmp) that is
# removed at the end, whether the run succeeds or not.
#
# Caches are not dropped (that needs root, and the machine may be shared):
# each command runs once, unrecorded, before the measured rounds, so every
# figure is for a warm page cache.
#
# Needs: cmake ninja g++ tar hyperfine makeself gnuplot jq.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "$0")/.." && pwd)
out=/tmp/hollowfen-bench
work=
reps=15
pacingReps=
sizes="1 64 512"
checksumReps=21

usage() {
  sed -n '2,2p' "$0" | sed 's/^# /usage: /' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --quick) reps=3; checksumReps=7 ;;
    --out) out=$2; shift ;;
    --work) work=$2; shift ;;
    --reps) reps=$2; shift ;;
    --sizes) sizes=$2; shift ;;
    -h|--help) usage ;;
    *) usage ;;
  esac
  shift
done
pacingReps=${pacingReps:-$reps}

missing=
for tool in cmake ninja g++ tar hyperfine makeself gnuplot jq; do
  command -v "$tool" >/dev/null || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "run.sh: missing:$missing" >&2
  echo "  apt-get install cmake ninja-build g++ tar hyperfine makeself gnuplot-nox jq" >&2
  exit 1
fi

# The scratch folder: made here, or one given that must be empty, since it
# is removed at the end.
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/hollowfen-bench-work.XXXXXX")
else
  mkdir -p "$work"
  if [ -n "$(ls -A "$work")" ]; then
    echo "run.sh: $work is not empty" >&2
    exit 1
  fi
  work=$(cd "$work" && pwd)
fi
cleanup() {
  rm -rf "$work"
  rm -f /tmp/hollowfen-floor.*.tar 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

maxSize=0
for s in $sizes; do [ "$s" -gt "$maxSize" ] && maxSize=$s; done
# Per MiB of the largest bundle: the bundle, its archive twice, the build
# tree's copies, the binary, two makeself archives and what is unpacked.
needKib=$(( (maxSize * 12 + 512) * 1024 ))
freeKib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
freeTmpKib=$(df -Pk /tmp | awk 'NR == 2 { print $4 }')
if [ "$freeKib" -lt "$needKib" ] || [ "$freeTmpKib" -lt $(( maxSize * 2048 )) ]; then
  echo "run.sh: not enough free space: $((freeKib / 1024)) MiB in $work," \
    "$((freeTmpKib / 1024)) MiB in /tmp; about $((needKib / 1024)) MiB needed" >&2
  exit 1
fi

mkdir -p "$out" "$work/bin" "$work/archives" "$work/sfx" "$work/bundles" \
  "$work/homes" "$work/dest" "$work/json" "$work/logs"
log=$work/logs/build.log
step() { printf '%s  %s\n' "$(date +%T)" "$*" >&2; }
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    echo "run.sh: failed: $*" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
}

step "building the benchmark tools"
quietly cmake -S "$repo/bench" -B "$work/tools" -G Ninja -DCMAKE_BUILD_TYPE=Release
quietly cmake --build "$work/tools"
drive=$work/tools/bench-drive
fill=$work/tools/bench-fill

# One build tree for every variant: changing HOLLOWFEN_BUNDLE repacks and
# relinks only what embeds the archive.
buildInstaller() {  # LABEL BUNDLE
  quietly cmake -S "$repo" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF -DHOLLOWFEN_BUNDLE="$2"
  quietly cmake --build "$work/build" --target hollowfen-setup
  cp "$work/build/hollowfen-setup" "$work/bin/setup-$1"
  cp "$work/build/bundle/Hollowfen_2.vst3.tar" "$work/archives/$1.tar"
}

step "building the installer with the sample bundle"
buildInstaller sample ""
sampleBundle=$work/build/payload/Hollowfen_2.vst3

# A bundle of about SIZE MiB: the sample bundle (module, moduleinfo.json and
# the rest) plus files of incompressible bytes under Contents/Resources.
makeBundle() {  # SIZE DIR
  local size=$1 dir=$2 count base fillBytes each i
  mkdir -p "$dir"
  cp -R "$sampleBundle/." "$dir/"
  mkdir -p "$dir/Contents/Resources/Samples"
  base=$(stat -c %s "$work/archives/sample.tar")
  if [ "$size" -le 1 ]; then count=4; elif [ "$size" -le 64 ]; then count=8
  else count=$((size / 16)); fi
  fillBytes=$(( size * 1048576 - base - (count + 1) * 1024 ))
  [ "$fillBytes" -gt 0 ] || fillBytes=$((count * 1024))
  each=$(( fillBytes / count ))
  for ((i = 1; i <= count; ++i)); do
    "$fill" "$each" "$((size * 1000 + i))" \
      "$dir/Contents/Resources/Samples/sample-$(printf %02d "$i").bin"
  done
}

for s in $sizes; do
  step "building the installer with a $s MiB bundle"
  makeBundle "$s" "$work/bundles/$s"
  buildInstaller "$s" "$work/bundles/$s"
  step "making the makeself archives of the $s MiB bundle"
  quietly makeself --nox11 --quiet --tar-quietly "$work/bundles/$s" \
    "$work/sfx/$s-gzip.run" "Hollowfen 2" true
  quietly makeself --nox11 --quiet --tar-quietly --nocomp "$work/bundles/$s" \
    "$work/sfx/$s-nocomp.run" "Hollowfen 2" true
  rm -rf "$work/bundles/$s"
done
rm -rf "$work/build"
# Written back now, so that the kernel does not write these gigabytes back
# in the middle of the rounds. Only these files: not a system-wide sync.
step "writing the built files back to disk"
sync -- "$work"/bin/* "$work"/archives/* "$work"/sfx/*

methods="ours tar script makeself-gzip makeself-nocomp"
dest=$work/dest/out
raw=$out/raw-times.csv
runs=$out/installer-runs.csv
echo "round,size_mib,archive_bytes,method,seconds" >"$raw"

# One measurement of METHOD on SIZE, appended to the CSV files; ROUND 0 is the
# unrecorded warm-up.
measure() {  # ROUND SIZE METHOD
  local round=$1 size=$2 method=$3 json cmd seconds line archive
  archive=$work/archives/$size.tar
  rm -rf "$dest"
  # Each command starts with nothing of the one before it left to write
  # back: without this, whichever runs next pays for the last one's
  # gigabytes, and the figures at 512 MiB split into two far-apart groups.
  sync -f "$work"
  case $method in
    ours)
      line=$("$drive" --csv --label "$size" --home-parent "$work/homes" \
        "$work/bin/setup-$size")
      if [ "$round" -gt 0 ]; then echo "$round,$line" >>"$runs.tmp"; fi
      seconds=$(echo "$line" | cut -d, -f4) ;;
    *)
      case $method in
        tar) mkdir -p "$dest"; cmd="tar -xf $archive -C $dest" ;;
        script) cmd="sh $repo/bench/floor-install.sh $archive $dest" ;;
        makeself-*) cmd="$work/sfx/$size-${method#makeself-}.run --target $dest --noexec --quiet --nox11" ;;
      esac
      json=$work/json/$round-$size-$method.json
      quietly hyperfine -N --runs 1 --style none --export-json "$json" "$cmd"
      seconds=$(jq -r '.results[0].times[0]' "$json")
      [ "$(jq -r '.results[0].exit_codes[0]' "$json")" = 0 ] ||
        { echo "run.sh: $cmd failed" >&2; exit 1; }
      [ -s "$dest/Contents/x86_64-linux/Hollowfen_2.so" ] ||
        [ -s "$dest/.vst3/Hollowfen_2.vst3/Contents/x86_64-linux/Hollowfen_2.so" ] ||
        { echo "run.sh: $cmd did not unpack the bundle" >&2; exit 1; } ;;
  esac
  rm -rf "$dest"
  if [ "$round" -gt 0 ]; then
    echo "$round,$size,$(stat -c %s "$archive"),$method,$seconds" >>"$raw"
  fi
}

checksum=$out/checksum.csv
checksumSize=64
case " $sizes " in *" 64 "*) ;; *) checksumSize=$maxSize ;; esac
if [ -x "$work/tools/checksum-bench" ]; then
  step "checksum throughput, and its cost inside the copy"
  "$work/tools/checksum-bench" --csv --reps "$checksumReps" \
    --size $((checksumSize << 20)) \
    --file "$work/archives/$checksumSize.tar" --write-dir "$work" >"$checksum"
else
  echo "case,bytes,reps,median_s,best_s,gb_per_s,result" >"$checksum"
  step "bundle/Checksum.cc is missing: no checksum figures"
fi

: >"$runs.tmp"
step "warm-up: every command once, not recorded"
for s in $sizes; do
  for m in $methods; do measure 0 "$s" "$m"; done
done
"$drive" --csv --label sample --home-parent "$work/homes" "$work/bin/setup-sample" >/dev/null

set -- $methods
methodCount=$#
for ((round = 1; round <= reps; ++round)); do
  step "round $round of $reps"
  # The starting method moves on every round, so that none always runs
  # right after the same other one.
  order=
  for ((i = 0; i < methodCount; ++i)); do
    j=$(( (i + round - 1) % methodCount + 1 ))
    order="$order ${!j}"
  done
  for s in $sizes; do
    for m in $order; do measure "$round" "$s" "$m"; done
  done
  if [ "$round" -le "$pacingReps" ]; then
    echo "$round,$("$drive" --csv --label sample --home-parent "$work/homes" \
      "$work/bin/setup-sample")" >>"$runs.tmp"
  fi
done
# installer-runs.csv: round, then bench-drive's own columns.
{ echo "round,$("$drive" --csv-header)"; cat "$runs.tmp"; } >"$runs"
rm -f "$runs.tmp"

step "peak memory of tar on its own"
tarRss=$out/tar-rss.csv
echo "size_mib,exit_status,seconds,ru_maxrss_kib" >"$tarRss"
for s in $sizes; do
  rm -rf "$dest"; mkdir -p "$dest"
  echo "$s,$("$drive" --rusage tar -xf "$work/archives/$s.tar" -C "$dest")" >>"$tarRss"
  rm -rf "$dest"
done

# ---------------------------------------------------------------------------
# Summary. Medians come from the CSV files written above, nothing else.

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan";
  else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maxOf() { sort -g | tail -n 1; }
col() {  # FILE COLUMN-NAME [FILTER-COLUMN VALUE]: values of one column
  awk -F, -v name="$2" -v key="${3:-}" -v want="${4:-}" '
    NR == 1 { for (i = 1; i <= NF; ++i) { c[$i] = i } next }
    key == "" || $c[key] == want { print $c[name] }' "$1"
}
timesOf() { awk -F, -v s="$1" -v m="$2" 'NR > 1 && $2 == s && $4 == m { print $5 }' "$raw"; }
ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
verdict() { awk -v v="$1" -v t="$2" -v how="$3" 'BEGIN {
  ok = (how == "le") ? v <= t : v < t; print ok ? "met" : "MISSED" }'; }

summary=$out/summary.csv
echo "size_mib,archive_bytes,method,median_s,min_s,max_s,runs,ratio_to_tar,ratio_to_script" >"$summary"
plotData=$out/install-times.dat
echo "# archive_mib ours tar script makeself-gzip makeself-nocomp (median seconds)" >"$plotData"
for s in $sizes; do
  bytes=$(stat -c %s "$work/archives/$s.tar")
  tarMedian=$(timesOf "$s" tar | median)
  scriptMedian=$(timesOf "$s" script | median)
  row="$(awk -v b="$bytes" 'BEGIN { printf "%.4f", b / 1048576 }')"
  for m in $methods; do
    med=$(timesOf "$s" "$m" | median)
    echo "$s,$bytes,$m,$med,$(timesOf "$s" "$m" | sort -g | head -n 1),$(timesOf "$s" "$m" | maxOf),$(timesOf "$s" "$m" | wc -l),$(ratio "$med" "$tarMedian"),$(ratio "$med" "$scriptMedian")" >>"$summary"
    row="$row $med"
  done
  echo "$row" >>"$plotData"
done

growth=$out/growth.csv
echo "size_mib,archive_bytes,whole_median_s,install_median_s,vmhwm_max_kib,rss_file_after_install_kib,ru_maxrss_max_kib,tar_ru_maxrss_kib" >"$growth"
for s in sample $sizes; do
  bytes=$(stat -c %s "$work/archives/$s.tar")
  echo "$s,$bytes,$(col "$runs" whole_s label "$s" | median),$(col "$runs" install_s label "$s" | median),$(col "$runs" vmhwm_kib label "$s" | maxOf),$(col "$runs" rss_file_after_install_kib label "$s" | maxOf),$(col "$runs" ru_maxrss_kib label "$s" | maxOf),$(col "$tarRss" ru_maxrss_kib size_mib "$s" | head -n 1)" >>"$growth"
done

if gnuplot -e "datafile='$plotData'; outfile='$out/install-times.png'" \
    "$repo/bench/plot.gp" 2>>"$log"; then
  plotNote="$out/install-times.png"
else
  plotNote="(gnuplot failed: $(tail -n 1 "$log"))"
fi

{
  echo "Machine"
  echo "  cores             $(nproc)"
  echo "  CPU               $(lscpu | sed -n 's/^Model name: *//p' | head -n 1)"
  echo "  kernel            $(uname -r)"
  dev=$(df -P /tmp | awk 'NR == 2 { print $1 }')
  disk=$(basename "$(readlink -f "$dev")" | sed 's/[0-9]*$//')
  rota=$(cat "/sys/block/$disk/queue/rotational" 2>/dev/null || echo "?")
  echo "  /tmp              $(findmnt -n -o FSTYPE -T /tmp) on $dev (rotational=$rota)"
  echo "  tar               $(tar --version | head -n 1)"
  echo "  load average      $(cut -d' ' -f1-3 /proc/loadavg) (at the end)"
  echo "  rounds            $reps (plus one unrecorded warm-up; page cache warm)"
  echo
  echo "Install phase, median of $reps rounds, ms"
  printf '  %-34s' "bundle (archive MiB)"
  for s in $sizes; do
    printf '%14s' "$s ($(awk -v b="$(stat -c %s "$work/archives/$s.tar")" 'BEGIN { printf "%.2f", b / 1048576 }'))"
  done
  echo
  for m in $methods; do
    case $m in
      ours) name="hollowfen-setup (install phase)" ;;
      tar) name="(a) tar -xf, the floor" ;;
      script) name="(b) shell script, design floor" ;;
      makeself-gzip) name="(c) makeself, gzip (default)" ;;
      makeself-nocomp) name="(c) makeself --nocomp" ;;
    esac
    printf '  %-34s' "$name"
    for s in $sizes; do
      printf '%14s' "$(ms "$(awk -F, -v s="$s" -v m="$m" '$1 == s && $3 == m { print $4 }' "$summary")")"
    done
    echo
  done
  printf '  %-34s' "ours, typical pause taken off"
  for s in $sizes; do
    printf '%14s' "$(ms "$(col "$runs" install_less_typical_pause_s label "$s" | median)")"
  done
  echo
  echo "  (ours: the install phase of a whole paced run in a pseudo-terminal, from"
  echo "   bench-drive, with 20 ms taken off for the paced line feed in the window; the
   row below takes off the run's median paced gap instead; (a) to (c): the
   whole command, hyperfine -N, one run per round)"
  printf '  %-34s' "ours / (a)"
  for s in $sizes; do printf '%14.2f' "$(awk -F, -v s="$s" '$1 == s && $3 == "ours" { print $8 }' "$summary")"; done
  echo
  printf '  %-34s' "ours / (b), target <= 1.15"
  for s in $sizes; do
    r=$(awk -F, -v s="$s" '$1 == s && $3 == "ours" { print $9 }' "$summary")
    printf '%14s' "$(printf %.3f "$r") $(verdict "$r" 1.15 le)"
  done
  echo
  printf '  %-34s' "ours faster than every makeself"
  for s in $sizes; do
    ours=$(awk -F, -v s="$s" '$1 == s && $3 == "ours" { print $4 }' "$summary")
    best=$(awk -F, -v s="$s" '$1 == s && $3 ~ /^makeself/ { print $4 }' "$summary" | sort -g | head -n 1)
    printf '%14s' "$(awk -v a="$ours" -v b="$best" 'BEGIN { printf "%.2fx %s", b / a, (a < b) ? "met" : "MISSED" }')"
  done
  echo
  echo
  echo "Growth: whole accepted run, $reps runs per size (times are medians, memory the largest seen)"
  printf '  %-8s %12s %12s %12s %12s %14s %14s %12s\n' size archive_MiB whole_s install_ms \
    VmHWM_MiB RssFile_MiB ru_maxrss_MiB tar_MiB
  awk -F, 'NR > 1 { printf "  %-8s %12.2f %12.3f %12.1f %12.1f %14.1f %14.1f %12s\n",
    $1, $2 / 1048576, $3, $4 * 1000, $5 / 1024, $6 / 1024, $7 / 1024,
    ($8 == "" ? "-" : sprintf("%.1f", $8 / 1024)) }' "$growth"
  echo "  (VmHWM: the installer process alone; RssFile: its file-backed pages right"
  echo "   after the install; ru_maxrss: wait4's, the larger of the installer and a"
  echo "   reaped child; tar: tar -xf of the same archive on its own)"
  echo
  lf=$(col "$runs" lf_count label sample | median)
  floorS=$(col "$runs" floor_s label sample | median)
  whole=$(col "$runs" whole_s label sample | median)
  overFloor=$(col "$runs" whole_over_floor label sample | median)
  echo "Pacing: whole accepted run with the sample bundle, $pacingReps runs"
  echo "  line feeds        $lf, floor $(ms "$floorS") ms"
  echo "  whole run         median $(ms "$whole") ms, median run/floor $overFloor (target <= 1.05: $(verdict "$overFloor" 1.05 le))"
  echo "  runs within 5%    $(col "$runs" whole_over_floor label sample | awk '$1 <= 1.05' | wc -l) of $(col "$runs" whole_over_floor label sample | wc -l), the slowest at $(col "$runs" whole_over_floor label sample | maxOf) of the floor"
  echo "  gap before a LF   median $(awk -v v="$(col "$runs" lf_gap_median_s label sample | median)" 'BEGIN { printf "%.3f", v * 1000 }') ms, largest $(awk -v v="$(col "$runs" lf_gap_max_s label sample | maxOf)" 'BEGIN { printf "%.3f", v * 1000 }') ms (nominal 20 ms)"
  echo "  beyond the floor  medians, ms: to first byte $(ms "$(col "$runs" to_first_byte_s label sample | median)"), $(col "$runs" bytes_printed label sample | median) bytes $(ms "$(col "$runs" character_time_s label sample | median)"),"
  echo "                    pauses beyond 20 ms $(ms "$(col "$runs" pause_excess_s label sample | median)"), install $(ms "$(col "$runs" install_s label sample | median)"), after last byte $(ms "$(col "$runs" after_last_byte_s label sample | median)")"
  echo
  echo "Checksum (bundle/Checksum.cc, XXH3-64)"
  if [ "$(wc -l <"$checksum")" -gt 1 ]; then
    awk -F, 'NR > 1 { printf "  %-12s %6.1f MiB  median %8.3f ms  %6.2f GB/s  (%s reps)\n",
      $1, $2 / 1048576, $4 * 1000, $6, $3 }' "$checksum"
    echo "  (memory: a heap buffer; mapped: a fresh mapping of the archive, faults"
    echo "   included; the others copy the mapped archive to a new file: write"
    echo "   alone, touch+write after reading a byte of every page, check+write"
    echo "   after the whole check, fused hashing each 1 MiB just before writing"
    echo "   it; GB/s of these is the copy's)"
    oursInstall=$(awk -F, -v s="$checksumSize" '$1 == s && $3 == "ours" { print $4 }' "$summary")
    caseTime() { awk -F, -v c="$1" '$1 == c { print $4 }' "$checksum"; }
    against() {  # LABEL SECONDS
      local r
      r=$(awk -v a="$2" -v b="$oursInstall" 'BEGIN { printf "%.3f", a / b }')
      printf '  %-44s %7s ms / %s ms = %6s  (target < 0.10: %s)\n' "$1" "$(ms "$2")" \
        "$(ms "$oursInstall")" "$r" "$(verdict "$r" 0.10 lt)"
    }
    echo "  Against the $checksumSize MiB install phase (median):"
    against "the check alone, mapped (what it reads)" "$(caseTime mapped)"
    against "the check alone, heap buffer" "$(caseTime memory)"
    if [ -n "$(caseTime write)" ]; then
      against "what the check adds to the copy, done first" \
        "$(awk -v a="$(caseTime check+write)" -v b="$(caseTime write)" 'BEGIN { print a - b }')"
      against "what it would add, fused with the copy" \
        "$(awk -v a="$(caseTime fused)" -v b="$(caseTime write)" 'BEGIN { print a - b }')"
    fi
  else
    echo "  not measured: bundle/Checksum.cc is missing"
  fi
  echo
  echo "Files in $out: summary.txt summary.csv raw-times.csv installer-runs.csv"
  echo "  growth.csv tar-rss.csv checksum.csv install-times.dat, plot: $plotNote"
} | tee "$out/summary.txt"
