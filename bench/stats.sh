# Shared by the benchmark scripts (sourced, not run): figures of repeated runs.
#
#   bench_summary VALUES...      "median (min–max)" of the numbers, 3 decimals
#   bench_load                   the 1-minute load average
#   bench_peak_rss_mib FILE      peak RSS in MiB from a `/usr/bin/time -v` report
#   bench_cpu_s FILE             user + system CPU seconds from the same report

bench_summary() {
  printf '%s\n' "$@" | sort -g | awk '
    { v[NR] = $1 }
    END {
      if (NR == 0) { print "n/a"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.3f (%.3f-%.3f)", m, v[1], v[NR]
    }'
}

bench_load() { cut -d' ' -f1 /proc/loadavg; }

bench_peak_rss_mib() {
  awk '/Maximum resident set size/ { printf "%.1f", $NF / 1024 }' "$1"
}

# CPU time is what a change adds on any machine; wall time on 2 cores also
# depends on how the threads and the server share them.
bench_cpu_s() {
  awk '/User time \(seconds\)|System time \(seconds\)/ { t += $NF } END { printf "%.2f", t }' "$1"
}
