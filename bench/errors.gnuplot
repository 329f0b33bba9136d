# The distribution of interval errors, one box per program and load, from bench/run-benchmarks:
# the POSIX programs on a scale of a few milliseconds, and Wine, whose console host is tens of
# milliseconds off, in a panel of its own.
set terminal pngcairo size 1300,1000
set output 'docs/benchmark-errors.png'
set datafile separator "\t"
set style data boxplot
set style boxplot nooutliers
set style fill solid 0.4
set xtics rotate by 25 right noenhanced nomirror
# Room on the left for the first labels, which run down to the left of their boxes.
set lmargin 30
set key off
set grid y
set ylabel 'reported minus typed interval (ms)'
set multiplot layout 2,1 title 'Interval errors, intervals drawn uniformly from 60 to 300 ms'
set title 'POSIX programs'
set yrange [-1.5:1.5]
set ytics 0.25
set bmargin 9
# Where every point of a short run lies outside the scale, no box is drawn; a fixed left end keeps
# the range valid so the page is still made.
set xrange [0:*]
plot 'build/release/bench/errors-posix.tsv' using (1):4:(0):(stringcolumn(1).' / '.stringcolumn(2)) lc rgb '#3070b0'
set title 'The Windows build under Wine'
set autoscale y
# A short run gives a box one point or none, and a box plot without its outliers then has nothing to
# draw: there every point is drawn.
stats 'build/release/bench/errors-wine.tsv' using 4 nooutput
if (STATS_records < 8) { set style boxplot outliers }
set ytics autofreq
# Four boxes, their labels long: room to the left of the first, and below.
set xrange [-0.8:4.6]
set bmargin 11
plot 'build/release/bench/errors-wine.tsv' using (1):4:(0):(stringcolumn(1).' / '.stringcolumn(2)) lc rgb '#b07030'
unset multiplot
