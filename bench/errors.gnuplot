# The distribution of interval errors, one box per program and load, from bench/run-benchmarks.
set terminal pngcairo size 1100,600
set output 'docs/benchmark-errors.png'
set datafile separator "\t"
set title 'Reported minus injected interval, all intervals (ms)'
set ylabel 'error (ms)'
set style data boxplot
set style boxplot nooutliers
set style fill solid 0.4
set xtics rotate by -25 noenhanced
set key off
set grid y
plot 'build/release/bench/errors.tsv' using (1):4:(0):(stringcolumn(1).' / '.stringcolumn(2)) lc rgb '#3070b0'
