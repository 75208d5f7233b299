# Shared helpers of scripts/run and scripts/test. Sourced, not run.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Packages the program needs to build and run.
RUN_PACKAGES=(cmake g++ ninja-build pkg-config qt6-base-dev libgl-dev libxcb1-dev chromium
              fonts-dejavu-core fonts-liberation2 libqt6sql6-sqlite libqt6sql6-psql
              qt6-charts-dev libqt6opengl6-dev)
# Packages the test suite needs on top of those.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openbox xdotool
               x11-utils libxml2-dev clang libclang-rt-14-dev clang-format procps iproute2
               desktop-file-utils postgresql)

# Installs whatever of the given Debian packages is missing; with sudo when not root.
ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# configure BUILD_DIR [cmake args...]: configures once; later calls only build.
configure() {
    local dir=$1
    shift
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    fi
}

# configure_preset NAME: configures build/NAME from CMakePresets.json once; later calls only
# build.
configure_preset() {
    if [ ! -f "$ROOT/build/$1/CMakeCache.txt" ]; then
        (cd "$ROOT" && cmake --preset "$1")
    fi
}

jobs() { nproc 2>/dev/null || echo 2; }
