# Shell helpers shared by the set-up scripts (sourced, not run).

log() { printf '[setup] %s\n' "$*" >&2; }

# Installs the Debian packages that are missing, after updating the package
# lists once in a run of the script: a fresh image has none (apt-get then
# finds no package, "Unable to locate package"), nor has an image whose lists
# were removed after an earlier set-up, and lists of an earlier day can name
# files the mirror no longer holds.  Nothing is updated when nothing is
# missing.  A failed update is reported and the install tried all the same,
# from the lists there are.
apt_install() {
    local missing=()
    for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "apt-get install ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    if [ -z "${ORBISK_APT_UPDATED:-}" ]; then
        $sudo apt-get update -qq || log "apt-get update failed: installing from the package lists there are"
        ORBISK_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What the module's build reads besides the set-up script itself (a change to
# any of them rebuilds it), and the CMake settings of the development and CI
# builds: warnings are errors, and the C++ test programs of the suite are
# built beside the module (the build counts as missing without them).
BUILD_INPUTS=(src tests/topology/outline_probe.cpp tests/module/work_lock_probe.cpp tests/projection/open_recorder.c CMakeLists.txt cmake
              pyproject.toml scripts/common.sh)
BUILD_DEFINES=(-C cmake.define.CMAKE_COMPILE_WARNING_AS_ERROR=ON -C cmake.define.ORBISK_TESTS=ON)
test_programs_built() {
    [ -n "$(find "$1" -name outline_probe -type f -print -quit 2>/dev/null)" ] \
        && [ -n "$(find "$1" -name work_lock_probe -type f -print -quit 2>/dev/null)" ] \
        && [ -n "$(find "$1" -name libopen_recorder.so -type f -print -quit 2>/dev/null)" ]
}
