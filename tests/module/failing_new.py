"""The failing operator new (failing_new.cpp) from Python: built with the
system's C++ compiler, preloaded into a child process after whatever is
preloaded already, and armed there through ctypes.

The sweep in the child fails the first C++ allocation of a call, then the
second, and so on, until the call makes no more than were let through; for
each it prints one JSON line: what the call gave ("MemoryError", or the
repr of its value) and the levels of the thread's C recursion budget it
left taken (`_testinternalcapi.get_c_recursion_remaining()` before less
after).  It prints nothing when the C++ runtime's own operator new stands
in front of this one (a sanitizer's), so no call reached it."""

import os
import pathlib
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[1]
CXX = shutil.which("g++") or shutil.which("clang++") or shutil.which("c++")

SWEEP = """
import ctypes, json
import _testinternalcapi
lib = ctypes.CDLL(None)
lib.failing_new_arm.argtypes = [ctypes.c_long]
lib.failing_new_disarm.restype = ctypes.c_long


def sweep(call):
    n = 0
    while True:
        before = _testinternalcapi.get_c_recursion_remaining()
        lib.failing_new_arm(n)
        try:
            got = repr(call())
        except MemoryError:
            got = "MemoryError"
        finally:
            calls = lib.failing_new_disarm()
        if calls <= n:
            return
        print(json.dumps([got, before - _testinternalcapi.get_c_recursion_remaining()]))
        n += 1
"""


def build(folder):
    """The library built into `folder`."""
    library = pathlib.Path(folder) / "libfailing_new.so"
    command = [CXX, "-std=c++20", "-O1", "-shared", "-fPIC", "-o", str(library), str(HERE / "failing_new.cpp")]
    subprocess.run(command, check=True, capture_output=True)
    return library


def run_sweep(library, script):
    """What `script` prints, run after SWEEP (which gives it `sweep(call)`)
    in a child process with `library` preloaded; it must exit cleanly."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD", ""), str(library)]))
    done = subprocess.run(
        [sys.executable, "-c", SWEEP + script], capture_output=True, text=True, cwd=ROOT, env=env, timeout=300
    )
    assert done.returncode == 0, done.stderr
    return done.stdout
