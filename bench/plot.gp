# Install time against bundle size, log-log, from the data file that
# bench/run.sh writes: archive MiB, then the median seconds of the setup
# utility's install phase, tar -xf, the shell script, makeself with gzip and
# makeself --nocomp.
#
#   gnuplot -e "datafile='install-times.dat'; outfile='install-times.png'" plot.gp
if (!exists("datafile")) datafile = 'install-times.dat'
if (!exists("outfile")) outfile = 'install-times.png'

if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
  set terminal pngcairo size 900,600 enhanced font "sans,10"
} else {
  set terminal png size 900,600
}
set output outfile

set title "Install time against bundle size (median, warm page cache)"
set xlabel "archive size (MiB)"
set ylabel "time (ms)"
set logscale xy
set grid xtics ytics mxtics mytics
set key top left
set format x "%g"
set format y "%g"

plot datafile using 1:($2*1000) with linespoints lw 2 pt 7 lc rgb "#c00000" title "hollowfen-setup (install phase)", \
     ''       using 1:($3*1000) with linespoints pt 5 lc rgb "#000000" title "(a) tar -xf", \
     ''       using 1:($4*1000) with linespoints pt 9 lc rgb "#0060c0" title "(b) shell script", \
     ''       using 1:($5*1000) with linespoints pt 11 lc rgb "#008000" title "(c) makeself, gzip", \
     ''       using 1:($6*1000) with linespoints pt 13 lc rgb "#a000a0" title "(c) makeself --nocomp"
