# Sourced by the test scripts: each stage's wall time and processor time.
#
#   stage_times_begin FILE   starts a table in FILE and exports its name
#                            (STAGE_TIMES_FILE), so that the scripts a stage
#                            runs can add rows of their own
#   stage_timed NAME CMD...  runs CMD and adds a row for it (when a table was
#                            begun), failing as CMD fails; without time(1)
#                            (STAGE_TIMES_TIMER) the row has the wall time only
#   stage_times_print TOTAL  prints the table, rows in order of their start
#
# A row: name, start and end (seconds since the table was begun), wall time,
# then user and system processor time of CMD and every child it waited for
# (/usr/bin/time, from getrusage). Rows of work that runs inside another row
# are shown indented and are not counted again in the total.

stage_times_begin() {
  # A new table starts at the top level, also inside a timed command.
  unset STAGE_TIMES_DEPTH
  export STAGE_TIMES_FILE="$1"
  export STAGE_TIMES_ORIGIN
  STAGE_TIMES_ORIGIN="$(date +%s)"
  : >"$STAGE_TIMES_FILE"
}

stage_timed() {
  local name="$1"; shift
  if [ -z "${STAGE_TIMES_FILE:-}" ]; then
    "$@"
    return
  fi
  local measured rc=0 start end depth="${STAGE_TIMES_DEPTH:-0}" timer="${STAGE_TIMES_TIMER:-/usr/bin/time}"
  local wall user sys
  start="$(( $(date +%s) - STAGE_TIMES_ORIGIN ))"
  if [ -x "$timer" ]; then
    measured="$(mktemp)"
    STAGE_TIMES_DEPTH=$((depth + 1)) "$timer" -f '%e %U %S' -o "$measured" "$@" || rc=$?
    # time(1) writes a line of its own first when the command was signalled.
    read -r wall user sys < <(tail -n 1 "$measured")
    rm -f "$measured"
  else
    # A fresh machine has no time(1) until the set-up has installed it: the
    # wall time only.
    STAGE_TIMES_DEPTH=$((depth + 1)) "$@" || rc=$?
  fi
  end="$(( $(date +%s) - STAGE_TIMES_ORIGIN ))"
  wall="${wall:-$((end - start))}"
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$depth" "$start" "$end" "${wall:-?}" "${user:-?}" "${sys:-?}" \
    "$rc" "$name" >>"$STAGE_TIMES_FILE"
  return "$rc"
}

stage_times_print() {
  local total="$1"
  [ -n "${STAGE_TIMES_FILE:-}" ] && [ -s "$STAGE_TIMES_FILE" ] || return 0
  echo
  echo "== stage times (wall and processor seconds; processor = user + system, children included)"
  sort -t $'\t' -k2,2n -k1,1n "$STAGE_TIMES_FILE" | awk -F '\t' -v total="$total" '
    BEGIN { printf "%-34s %6s %6s %7s %9s %s\n", "stage", "start", "end", "wall", "processor", "" }
    {
      name = $8; for (i = 0; i < $1; i++) name = "  " name
      cpu = ($5 == "?" ? "-" : sprintf("%.0f", $5 + $6))
      printf "%-34s %6d %6d %7.0f %9s %s\n", name, $2, $3, $4, cpu, ($7 == 0 ? "" : "FAILED (" $7 ")")
      if ($1 == 0 && cpu != "-") sum += cpu
    }
    END {
      printf "%-34s %6s %6s %7d %9.0f\n", "whole run", "", "", total, sum
      if (total > 0) printf "processors busy: %.0f %% of %d s on %d cores\n", 100 * sum / (total * cores), total, cores
    }' cores="$(nproc)"
}
