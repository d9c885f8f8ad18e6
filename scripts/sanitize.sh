#!/usr/bin/env bash
# Builds the sanitized module into an environment of its own, .venv-asan:
# the module compiled by clang with AddressSanitizer, UndefinedBehaviorSanitizer
# and the fuzzer's coverage instrumentation, beside atheris built from source
# by the same clang, so that the sanitizer runtime it ships
# (asan_with_fuzzer.so, preloaded by scripts/asan-run) matches the module.
# Idempotent and quick when nothing changed, like scripts/setup.sh, which it
# runs first for the system packages and the interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
VENV=$ROOT/.venv-asan
export PIP_DISABLE_PIP_VERSION_CHECK=1

bash scripts/setup.sh
# shellcheck source=scripts/common.sh
source scripts/common.sh

LLVM=19
apt_install "clang-$LLVM" "libclang-rt-$LLVM-dev" "llvm-$LLVM"
export CC=/usr/bin/clang-$LLVM CXX=/usr/bin/clang++-$LLVM

# vptr checks need handlers that atheris's runtime lacks; -O1 keeps the
# reports' stacks readable at a bearable speed.
SAN_FLAGS="-fsanitize=address,undefined -fno-sanitize=vptr -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"

# 1. The environment, from the interpreter the ordinary one was made from.
if [ ! -x "$VENV/bin/python" ] || ! "$VENV/bin/python" -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
    BASE=$(.venv/bin/python -c 'import sys; print(sys._base_executable)')
    log "creating .venv-asan from $BASE"
    rm -rf "$VENV"
    "$BASE" -m venv "$VENV"
fi
VPY=$VENV/bin/python

# 2. Python dependencies and atheris, pinned by the constraints file; atheris
# from source so that it is linked with this clang's libFuzzer.
REQ_STAMP=$VENV/.orbisk-requirements
REQ_SUM=$( (cat requirements/*.txt; echo "$CC") | sha256sum | cut -d' ' -f1)
if [ "$(cat "$REQ_STAMP" 2>/dev/null)" != "$REQ_SUM" ]; then
    log "installing Python dependencies and atheris into .venv-asan"
    "$VPY" -m pip install -q --upgrade pip
    CLANG_BIN=$CC "$VPY" -m pip install -q --no-binary atheris -r requirements/fuzz.txt -c requirements/constraints.txt
    echo "$REQ_SUM" > "$REQ_STAMP"
fi

# 3. GDAL's bindings (not instrumented: only the module is under test).
GDAL_VERSION=$(gdal-config --version)
if ! "$VPY" -c "from osgeo import gdal; assert gdal.__version__ == '$GDAL_VERSION'" 2>/dev/null; then
    log "building GDAL $GDAL_VERSION bindings for .venv-asan"
    env -u CC -u CXX "$VPY" -m pip install -q --no-build-isolation "gdal==$GDAL_VERSION"
fi

# 4. The module, rebuilt when a source, a build file or the flags changed.
# The Debug build type adds nothing but -g, so the flags above choose the
# optimisation, and assertions stay on.
BUILD_STAMP=$VENV/.orbisk-build
FLAG_STAMP=$VENV/.orbisk-flags
BUILD_DIR=$VENV/cmake-build
FLAG_SUM=$(echo "$CXX $SAN_FLAGS" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$FLAG_STAMP" 2>/dev/null)" != "$FLAG_SUM" ]; then
    rm -rf "$BUILD_DIR" "$BUILD_STAMP"
fi
if [ ! -f "$BUILD_STAMP" ] || [ -n "$(find "${BUILD_INPUTS[@]}" scripts/sanitize.sh -newer "$BUILD_STAMP" -print -quit)" ] \
   || ! test_programs_built "$BUILD_DIR" \
   || ! (cd /tmp && "$ROOT/scripts/asan-run" python -c 'import models.orbisk') >/dev/null 2>&1; then
    log "building the sanitized models.orbisk"
    touch "$BUILD_STAMP.new"
    CFLAGS="$SAN_FLAGS" CXXFLAGS="$SAN_FLAGS" \
        "$VPY" -m pip install -q --no-build-isolation --no-deps -C "build-dir=$BUILD_DIR/{wheel_tag}" \
        -C cmake.build-type=Debug "${BUILD_DEFINES[@]}" .
    echo "$FLAG_SUM" > "$FLAG_STAMP"
    mv "$BUILD_STAMP.new" "$BUILD_STAMP"
fi

# 5. The module must really be instrumented: a build that lost the flags would
# pass every sanitized test while checking nothing.
SO=$("$VPY" -c 'import sysconfig, glob; print(*glob.glob(sysconfig.get_paths()["platlib"] + "/models/orbisk*.so"))')
SYMBOLS=$(nm -D "$SO")
if ! grep -q ' U __asan_report' <<<"$SYMBOLS" || ! grep -q ' U __ubsan_handle' <<<"$SYMBOLS" \
   || ! grep -q ' U __sanitizer_cov_8bit_counters_init' <<<"$SYMBOLS"; then
    log "$SO is not instrumented for the sanitizers and the fuzzer"
    exit 1
fi
