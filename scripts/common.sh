# Shared by the scripts: paths, dependency install, compiler cache, and configure/build steps.
TAVREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps
source "$TAVREL_ROOT/scripts/deps"

# TAVREL_JOBS caps the parallel jobs, for several builds sharing one machine.
tavrel_jobs() { echo "${TAVREL_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

# What this process's memory control group still allows, in KB: its limit less its use, where the
# page cache it holds (which the kernel gives back under pressure) is not counted as use. Nothing when
# no limit is set (cgroup v2 or v1).
_tavrel_cgroup_free_kb() {
  local group dir limit used cache
  group="$(awk -F: '$1 == "0" { print $3 }' /proc/self/cgroup 2>/dev/null)"
  if [ -n "$group" ] && [ -r "/sys/fs/cgroup$group/memory.max" ]; then
    dir="/sys/fs/cgroup$group"
    limit="$(cat "$dir/memory.max")"
    used="$(cat "$dir/memory.current" 2>/dev/null)"
    cache="$(awk '$1 == "file" { print $2 }' "$dir/memory.stat" 2>/dev/null)"
  else
    group="$(awk -F: '$2 == "memory" { print $3 }' /proc/self/cgroup 2>/dev/null)"
    dir="/sys/fs/cgroup/memory$group"
    limit="$(cat "$dir/memory.limit_in_bytes" 2>/dev/null)"
    used="$(cat "$dir/memory.usage_in_bytes" 2>/dev/null)"
    cache="$(awk '$1 == "total_cache" { print $2 }' "$dir/memory.stat" 2>/dev/null)"
  fi
  # No limit reads as "max" (v2) or as a number near 2^63 (v1).
  case "$limit" in '' | max | *[!0-9]*) return ;; esac
  [ "${#limit}" -lt 19 ] || return
  echo $(( (limit - ${used:-0} + ${cache:-0}) / 1024 ))
}

# Jobs at once: one per core, but no more than the available memory holds at PER_JOB_MB each, 2 GB
# kept back for everything else. TAVREL_JOBS, when set, is taken as it is.
tavrel_jobs_within() {
  if [ -n "${TAVREL_JOBS:-}" ]; then echo "$TAVREL_JOBS"; return; fi
  local cores available_kb by_memory
  cores="$(nproc 2>/dev/null || echo 2)"
  available_kb="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null)"
  # A container's own limit, where one is set, counts instead when it leaves less.
  local limit_kb
  limit_kb="$(_tavrel_cgroup_free_kb)"
  if [ -n "$limit_kb" ] && [ "$limit_kb" -lt "${available_kb:-0}" ]; then available_kb="$limit_kb"; fi
  by_memory=$(( (${available_kb:-0} - 2 * 1024 * 1024) / ($1 * 1024) ))
  [ "$by_memory" -ge 1 ] || by_memory=1
  echo $(( cores < by_memory ? cores : by_memory ))
}

# Compile jobs. An instrumented test unit's compiler peaks near 2.8 GB (8 jobs of a cold instrumented
# build held 15.5 GB at once), so a machine with many cores and 24 GB ran out of memory at one job
# per core and the kernel killed a compiler.
tavrel_build_jobs() { tavrel_jobs_within 2560; }

# Test programs at once. An instrumented test shard peaks near 1.5 GB, 15 of them held 12.8 GB in all.
tavrel_test_jobs() { tavrel_jobs_within 1024; }

# The compiler cache is shared by every clone on this machine: paths below the clone are hashed
# relative to it and the working directory is left out, so a fresh clone in another folder (as CI
# makes) reuses the objects of earlier builds. Precompiled headers need the two sloppiness flags.
export CCACHE_BASEDIR="$TAVREL_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

# The CPU seconds (user and system, in clock ticks) of every finished child of shell PID (this
# script's by default): read from /proc rather than with `times`, whose output a command
# substitution would take from a fork.
_tavrel_children_cpu_ticks() {
  local stat
  read -r stat <"/proc/${1:-$$}/stat" || { echo 0; return; }
  stat="${stat##*) }"
  local -a field
  read -r -a field <<<"$stat"
  echo $(( field[13] + field[14] ))
}

# tavrel_stage NAME COMMAND...: runs one step and prints how long it took, on the clock and in CPU
# seconds (what a machine with fewer cores pays), so every log shows where the time goes.
tavrel_stage() {
  local name="$1"; shift
  # The shell running the stage: a stage run beside others runs in a subshell of its own.
  local start=$SECONDS status=0 cpu_start self=$BASHPID
  cpu_start="$(_tavrel_children_cpu_ticks "$self")"
  echo "::: $name"
  "$@" || status=$?
  local cpu=$(( ($(_tavrel_children_cpu_ticks "$self") - cpu_start) / $(getconf CLK_TCK 2>/dev/null || echo 100) ))
  echo "::: $name: $((SECONDS - start)) s, $cpu CPU-s$([ $status -eq 0 ] || echo ", failed ($status)")"
  return $status
}

# tavrel_stage_beside NAME COMMAND...: a stage started in the background, for steps that wait more
# than they compute; its output is kept and printed whole by tavrel_stages_wait, in the order the
# stages were started, which fails when any of them failed.
_tavrel_beside_pids=()
_tavrel_beside_logs=()
tavrel_stage_beside() {
  local log
  log="$(mktemp)"
  tavrel_stage "$@" >"$log" 2>&1 &
  _tavrel_beside_pids+=("$!")
  _tavrel_beside_logs+=("$log")
}
tavrel_stages_wait() {
  local status=0 i
  for i in "${!_tavrel_beside_pids[@]}"; do
    wait "${_tavrel_beside_pids[$i]}" || status=1
    cat "${_tavrel_beside_logs[$i]}"
    rm -f "${_tavrel_beside_logs[$i]}"
  done
  _tavrel_beside_pids=()
  _tavrel_beside_logs=()
  return $status
}

# tavrel_build DIR [cmake options...]: configure once, then build incrementally. Options after
# "--" go to cmake --build (e.g. --target NAME).
tavrel_build() {
  local dir="$1"; shift
  local configure=() build=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; build=("$@"); break; fi
    configure+=("$1"); shift
  done
  if [ ! -f "$dir/build.ninja" ]; then
    tavrel_stage "configure $(basename "$dir")" cmake -S "$TAVREL_ROOT" -B "$dir" -G Ninja "${configure[@]}"
  elif [ ${#configure[@]} -gt 0 ]; then
    cmake "$dir" "${configure[@]}" >/dev/null
  fi
  local jobs
  jobs="$(tavrel_build_jobs)"
  echo "::: $(basename "$dir"): $jobs compile jobs"
  tavrel_stage "build $(basename "$dir")" cmake --build "$dir" --parallel "$jobs" "${build[@]}"
}

# The instrumented build: AddressSanitizer and UBSan over every module, its tests, the desktop
# application and the benchmarks (compiled, not run). Compile time is what this build costs, so:
# -Og (-O1 takes twice as long to compile for little less test time) and line tables only (-g1,
# which is what sanitizer reports need; full debug information doubles the compile time). Each test
# binary runs as four shards: a process per test spent most of the test stage starting up.
tavrel_sanitized_options() {
  local werror=OFF
  [ -n "${CI:-}" ] && werror=ON
  echo -DCMAKE_BUILD_TYPE=Debug -DTAVREL_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-Og \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTAVREL_WERROR=$werror -DTAVREL_TEST_SHARDS=4
}

# tavrel_build_cost DIR: compile seconds per target and per source file (precompiled headers
# included), from the build's log, so a change can see what it adds to CI's budget.
tavrel_build_cost() {
  local log="$1/.ninja_log"
  [ -f "$log" ] || return 0
  awk -F'\t' 'NR > 1 && $4 ~ /\.(o|gch|pch)$/ { last[$4] = ($2 - $1) / 1000 }
    END {
      for (o in last) { split(o, p, "/CMakeFiles/"); split(p[2], t, "."); sec[t[1]] += last[o]; n[t[1]]++; all += last[o] }
      printf "compile cost on one core: %.0f s in all\n", all
      for (k in sec) printf "  %-40s %6.0f s  %3d units  %5.1f s each\n", k, sec[k], n[k], sec[k] / n[k] | "sort -k2 -rn"
    }' "$log"
}
