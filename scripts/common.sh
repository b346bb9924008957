# Shared by the scripts: paths, dependency install and configure/build steps.
TAVREL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps
source "$TAVREL_ROOT/scripts/deps"

tavrel_jobs() { nproc 2>/dev/null || echo 2; }

# tavrel_build DIR [cmake options...]: configure once, then build incrementally.
tavrel_build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$TAVREL_ROOT" -B "$dir" -G Ninja "$@"
  elif [ $# -gt 0 ]; then
    cmake "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" --parallel "$(tavrel_jobs)"
}
