#!/usr/bin/env bash
# Sets up everything on a fresh machine, idempotently and quickly when
# nothing changed: system packages, .venv on CPython 3.13, the Python
# dependencies, GDAL's bindings and the built module.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VENV=$ROOT/.venv
export PIP_DISABLE_PIP_VERSION_CHECK=1

# shellcheck source=scripts/common.sh
source scripts/common.sh

find_python() {
    local c
    for c in "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.13*/bin/python3.13 /root/.pyenv/versions/3.13*/bin/python3.13 \
             /usr/bin/python3.13 /usr/local/bin/python3.13; do
        if [ -x "$c" ] && "$c" -c 'import sys, venv, sysconfig; assert sys.version_info[:2] == (3, 13); import os; assert os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' 2>/dev/null; then
            echo "$c"; return 0
        fi
    done
    return 1
}

# 1. System packages: GDAL (library, headers, data) and a compiler.
apt_install libgdal-dev gdal-bin g++ make

# 2. CPython 3.13: a pyenv build where there is one, else Debian's.
PY=$(find_python || true)
if [ -z "$PY" ]; then
    apt_install python3.13 python3.13-venv python3.13-dev
    PY=$(find_python || true)
fi
[ -n "$PY" ] || { log "no CPython 3.13 found or installable"; exit 1; }

# 3. The virtual environment.
if [ ! -x "$VENV/bin/python" ] || ! "$VENV/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
    log "creating .venv from $PY"
    rm -rf "$VENV"
    "$PY" -m venv "$VENV"
fi
VPY=$VENV/bin/python

# 4. Python dependencies, pinned by the constraints file.
REQ_STAMP=$VENV/.orbisk-requirements
REQ_SUM=$(cat requirements/*.txt | sha256sum | cut -d' ' -f1)
if [ "$(cat "$REQ_STAMP" 2>/dev/null)" != "$REQ_SUM" ]; then
    log "installing Python dependencies"
    "$VPY" -m pip install -q --upgrade pip
    "$VPY" -m pip install -q -r requirements/dev.txt -c requirements/constraints.txt
    echo "$REQ_SUM" > "$REQ_STAMP"
fi

# 5. GDAL's bindings, built against the system library of the same version.
GDAL_VERSION=$(gdal-config --version)
if ! "$VPY" -c "from osgeo import gdal, ogr, osr; assert gdal.__version__ == '$GDAL_VERSION'" 2>/dev/null; then
    log "building GDAL $GDAL_VERSION bindings"
    "$VPY" -m pip install -q --no-build-isolation "gdal==$GDAL_VERSION"
fi

# 6. The module itself, rebuilt when a source or build file changed.  The
# CMake build directory is kept under .venv, so a rebuild compiles only what
# changed and the source tree stays clean (a plain `pip install .` builds in
# a temporary directory instead).  The C++ test programs the suite runs are
# built there too (never installed), and any compiler warning fails the build.
BUILD_STAMP=$VENV/.orbisk-build
BUILD_DIR=$VENV/cmake-build

# The module, imported once it is built.  Its symbols are resolved only when
# it is loaded, so a body that a class table's row names and no file defines
# builds all the same: the set-up fails here, naming it, rather than every
# test at import.
imports_or_says_why() {
    local err symbol
    err=$(cd /tmp && "$VPY" -c 'import models.orbisk' 2>&1) && return 0
    symbol=$(sed -n 's/.*undefined symbol: \([^ ,]*\).*/\1/p' <<<"$err" | tail -n 1)
    if [ -n "$symbol" ]; then
        log "models.orbisk is built but does not import: no file defines $(c++filt "$symbol" 2>/dev/null || echo "$symbol")"
        log "an operation's body, declared in its subsystem's bindings.hpp and named by its class table's row," \
            "is written in the file of its concern (docs/architecture.md, \"Adding an operation\", step 3)"
    else
        log "models.orbisk is built but does not import:"
        printf '%s\n' "$err" >&2
    fi
    return 1
}

if [ ! -f "$BUILD_STAMP" ] || [ -n "$(find "${BUILD_INPUTS[@]}" scripts/setup.sh -newer "$BUILD_STAMP" -print -quit)" ] \
   || ! test_programs_built "$BUILD_DIR" \
   || ! (cd /tmp && "$VPY" -c 'import models.orbisk') 2>/dev/null; then
    log "building models.orbisk"
    touch "$BUILD_STAMP.new"
    "$VPY" -m pip install -q --no-build-isolation --no-deps -C "build-dir=$BUILD_DIR/{wheel_tag}" \
        "${BUILD_DEFINES[@]}" .
    imports_or_says_why || exit 1
    mv "$BUILD_STAMP.new" "$BUILD_STAMP"
fi
