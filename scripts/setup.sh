# Shared by scripts/demo and scripts/test: installs what a fresh Debian 12 machine is
# missing (nothing when all is present) and configures and builds one tree.
# Sourced, not run.

MARROW_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages every build needs; callers may add their own.
MARROW_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev qt6-base-dev qt6-svg-dev libstorm-dev libpng-dev
                 nlohmann-json3-dev)
# What scripts/package adds: help2man writes the manuals, file and dpkg-shlibdeps (in
# dpkg-dev) compute the package's dependencies, lintian checks it.
MARROW_PACKAGING_PACKAGES=(help2man file dpkg-dev lintian)
# What scripts/web adds: emscripten (which runs its tools with node and node-acorn), and
# what the page's tests drive: Debian's chromium through chromedriver and Selenium.
MARROW_WEB_PACKAGES=(emscripten node-acorn)
MARROW_WEB_TEST_PACKAGES=(chromium chromium-driver python3-selenium)

# marrow_apt_get ARGS...: apt-get as root (through sudo when we are not), asking nothing.
marrow_apt_get() {
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"
}

marrow_install_missing() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    marrow_apt_get update -q
    marrow_apt_get install -y -q --no-install-recommends "${missing[@]}"
}

# marrow_build DIR [cmake options...]: configure (once) and build a tree.
marrow_build() {
    local dir="$1"
    shift
    cmake -S "$MARROW_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
}
