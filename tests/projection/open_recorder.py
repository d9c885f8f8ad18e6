"""The file-open recorder (open_recorder.c) from Python: where the built
library is, its log read in the process it is preloaded into, a child
process that runs calls with it preloaded, and the allow-list of what a
spatial-reference reader may open.  It sees every opening by name except
the loader's, of the shared libraries that dlopen loads, and every
connection to an internet address and name look-up.

The set-up builds the library beside the module, in the CMake build
directory kept in the environment (`<environment>/cmake-build/<wheel tag>/`),
so the sanitized environment finds the one built there.

What the readers may open (`outside` returns everything else):
- regular files of PROJ's data folders (its search paths, the user folder
  included) and of GDAL's data folder, read only;
- the interpreter's own files: the standard library and the site-packages
  of the environment and of the interpreter it was made from, their
  directories listed by the import system, compiled files written into
  their `__pycache__` folders;
- shared libraries (`*.so*`) of the system's library folders, read only;
- reads of the process's own runtime: `/proc/self`, `/proc/<pid>` and
  `/proc/thread-self` of the process itself, `/proc/meminfo`,
  `/proc/cpuinfo`, `/proc/stat`, and `/sys/fs/cgroup` and
  `/sys/devices/system/cpu`;
- a failed look-up, in the working directory, of a grid that PROJ's own
  database names, or of the null grid "@null" of the Web Mercator PROJ
  string (PROJ looks for grids there after its data folders; the name is
  the database's or PROJ's own, never a path of the caller's).
Any FIFO, device or socket, any connection to an internet address and
any name look-up, any directory outside the interpreter's folders, a file
anywhere else (opened or only tried), and a write anywhere but
`__pycache__` are outside.
"""

import ctypes
import json
import os
import pickle
import re
import select
import signal
import sqlite3
import subprocess
import sys
import sysconfig
import tempfile
from functools import cache
from pathlib import Path
from typing import NamedTuple

ROOT = Path(__file__).resolve().parents[2]
NAME = "libopen_recorder.so"


class Opening(NamedTuple):
    pid: int
    call: str  # "open", "openat", "fopen", "opendir", ...
    kind: str  # regular, directory, fifo, chardev, blockdev, socket, other; failed when the call failed;
    # inet, inet6 (connect) or lookup (getaddrinfo, gethostbyname, gethostbyname_r) for the network
    access: str  # "r", "w" or "rw"
    path: str  # as asked, made absolute against the directory it was relative to; "address port" for
    # connect, "name service" or "name" for a look-up
    real: str  # the file the kernel opened; "" when the call failed


# The network: a connection to an internet address, a name look-up.
NETWORK = ("inet", "inet6", "lookup")
SPECIAL = ("fifo", "chardev", "blockdev", "socket", "other") + NETWORK


def library():
    """The recorder built for this environment."""
    found = sorted(Path(sys.prefix, "cmake-build").glob("*/" + NAME), key=lambda p: p.stat().st_mtime)
    if not found:
        raise FileNotFoundError(
            f"no {NAME} under {sys.prefix}/cmake-build: build the module with scripts/setup.sh "
            "(or scripts/sanitize.sh), which turns on the CMake option ORBISK_TESTS"
        )
    return found[-1]


def parse(data):
    fields = data.split(b"\0")[:-1]
    return [
        Opening(int(f[0]), *(x.decode("utf-8", "surrogateescape") for x in f[1:]))
        for f in (fields[i : i + 6] for i in range(0, len(fields) - len(fields) % 6, 6))
    ]


class InProcess:
    """The recorder preloaded into this very process (the fuzzing harness)."""

    def __init__(self):
        lib = ctypes.CDLL(None)  # the process's global symbols: the preloaded library's among them
        try:
            self.read = lib.open_recorder_read
        except AttributeError:
            raise RuntimeError(f"the file-open recorder is not preloaded: LD_PRELOAD={library()}") from None
        self.read.restype = ctypes.c_size_t
        self.read.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
        self.reset = lib.open_recorder_reset
        self.refuse_special = lib.open_recorder_refuse_special
        self.refuse_special.argtypes = [ctypes.c_int]

    def take(self):
        """The openings since the last take, and the log emptied."""
        size = self.read(None, 0)
        buffer = ctypes.create_string_buffer(size)
        got = min(self.read(buffer, size), size)
        self.reset()
        return parse(buffer.raw[:got])


def preload_environment(env=None, log=None):
    """The environment of a child with the recorder preloaded after whatever
    is preloaded already (the sanitizer runtime must come first)."""
    env = dict(os.environ if env is None else env)
    env["LD_PRELOAD"] = ":".join(filter(None, [env.get("LD_PRELOAD", ""), str(library())]))
    if log is not None:
        env["OPEN_RECORDER_LOG"] = str(log)
    return env


def run_recorded(args, *, timeout, cwd=None, input=None):
    """Runs a command with the recorder preloaded: (return code, or None when
    it ran past `timeout` and was killed; its output; the openings of it and
    its children, those made before a hang included)."""
    with tempfile.TemporaryDirectory() as tmp:
        log = Path(tmp, "log")
        process = subprocess.Popen(
            args,
            cwd=cwd,
            env=preload_environment(log=log),
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
            start_new_session=True,
        )
        try:
            output, _ = process.communicate(input, timeout=timeout)
            code = process.returncode
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
            code = None
        return code, output, parse(log.read_bytes()) if log.exists() else []


# Constructs ProjectionHelper for each case read, (parameter, text, others): the text alone for the
# parameter, or beside each of `others` for the other parameter; exits with 1 unless every construction
# is refused with the parameter's own message.  A child, because a text that reached a FIFO would block
# the constructor for ever.
REFUSING_CHILD = r"""
import json, sys
from models.orbisk import ProjectionHelper
pair = {"sourceProjection": "targetProjection", "targetProjection": "sourceProjection"}
for parameter, text, others in json.load(sys.stdin):
    print(parameter, repr(text)[:100], flush=True)
    for other in others or [None]:
        arguments = {parameter: text} if other is None else {parameter: text, pair[parameter]: other}
        try:
            ProjectionHelper(**arguments)
        except Exception as e:
            if type(e) is not Exception or not str(e).startswith("Invalid [" + parameter + "] parameter."):
                print("  ", type(e).__name__, str(e)[:100], flush=True)
                sys.exit(1)
        else:
            sys.exit(1)
"""


def run_refusing_child(cases, *, cwd, timeout):
    """run_recorded of REFUSING_CHILD on `cases`."""
    return run_recorded([sys.executable, "-c", REFUSING_CHILD], timeout=timeout, cwd=cwd, input=json.dumps(cases))


# --------------------------------------------------------------------------
# The allow-list.


def _under(path, folders):
    return any(path == f or path.startswith(f.rstrip("/") + "/") for f in folders)


def _real_folders(folders):
    out = set()
    for f in folders:
        if f and os.path.isabs(f):
            out.add(os.path.normpath(f))
            out.add(os.path.realpath(f))
    return sorted(out)


@cache
def data_folders():
    """PROJ's search paths and GDAL's data folder."""
    from osgeo import gdal, osr

    folders = list(osr.GetPROJSearchPaths() or [])
    header = gdal.FindFile("gdal", "header.dxf")
    if header:
        folders.append(os.path.dirname(header))
    return _real_folders(folders)


@cache
def interpreter_folders():
    names = ("stdlib", "platstdlib", "purelib", "platlib")
    bases = [
        {"base": sys.prefix, "platbase": sys.exec_prefix},
        {"base": sys.base_prefix, "platbase": sys.base_exec_prefix},
    ]
    return _real_folders(sysconfig.get_paths(vars=v)[n] for v in bases for n in names)


LIBRARY_FOLDERS = _real_folders(["/lib", "/lib64", "/usr/lib", "/usr/lib64", "/usr/local/lib"])
SHARED_LIBRARY = re.compile(r"\.so(\.[0-9.]+)?$")
RUNTIME_FILES = ("/proc/meminfo", "/proc/cpuinfo", "/proc/stat")
RUNTIME_FOLDERS = ("/proc/self", "/proc/thread-self", "/sys/fs/cgroup", "/sys/devices/system/cpu")


# PROJ's built-in grid of no shift; a transformation from a system that
# names it looks for a file of that very name before it takes the built-in.
NULL_GRID = "@null"


@cache
def database_grids():
    """The names of the grids PROJ's database refers to."""
    names = set()
    for folder in data_folders():
        db = Path(folder, "proj.db")
        if not db.is_file():
            continue
        with sqlite3.connect(f"file:{db}?mode=ro", uri=True) as c:
            for (name,) in c.execute(
                "SELECT grid_name FROM grid_transformation UNION SELECT grid2_name FROM grid_transformation "
                "UNION SELECT original_grid_name FROM grid_alternatives "
                "UNION SELECT proj_grid_name FROM grid_alternatives "
                "UNION SELECT old_proj_grid_name FROM grid_alternatives"
            ):
                if name:
                    names.add(name)
            for (method,) in c.execute("SELECT method_name FROM other_transformation WHERE method_name LIKE '+%'"):
                for m in re.finditer(r"\b(?:\w*grids|file|model)=(\S+)", method):
                    names.update(g.lstrip("@") for g in m.group(1).split(","))
        break  # the first proj.db on the search path is the one PROJ reads
    return frozenset(names)


def allowed(o, cwd):
    """Whether an opening is one a spatial-reference reader may make (see
    the module's help); `cwd` is the working directory at the call."""
    if o.kind in SPECIAL:
        return False
    path = o.real if o.real else os.path.normpath(o.path)
    interpreter = _under(path, interpreter_folders())
    if o.kind == "directory":
        return interpreter and o.access == "r"
    if o.access != "r":
        return interpreter and "/__pycache__/" in path
    if o.kind == "failed" and os.path.dirname(path) == os.path.normpath(cwd):
        return os.path.basename(path) in database_grids() or os.path.basename(path) == NULL_GRID
    if path in RUNTIME_FILES or _under(path, RUNTIME_FOLDERS + (f"/proc/{o.pid}",)):
        return True
    if _under(path, LIBRARY_FOLDERS) and SHARED_LIBRARY.search(path):
        return True
    return interpreter or _under(path, data_folders())


def outside(openings, cwd=None):
    """The openings the allow-list does not cover."""
    cwd = os.getcwd() if cwd is None else cwd
    return [o for o in openings if not allowed(o, cwd)]


# --------------------------------------------------------------------------
# A child that runs calls with the recorder preloaded.


class Recorded(NamedTuple):
    """The outcome of one call in the child: its result, or the exception
    it raised (None when it returned); what it opened; the working directory."""

    result: object
    error: BaseException | None
    openings: list
    cwd: str

    def outside(self):
        return outside(self.openings, self.cwd)


class Child:
    """A Python process with the recorder preloaded that runs module-level
    functions sent to it (by reference, as pickle sends them), each in a
    given working directory and with the log emptied first.  Its standard
    input is /dev/null (a reader that opens /dev/stdin reads nothing); the
    calls come and go on pipes of their own."""

    def __init__(self, timeout=120, warm_up=None):
        self.timeout = timeout
        call_read, self.call_write = os.pipe()
        self.answer_read, answer_write = os.pipe()
        env = preload_environment()
        env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(ROOT), env.get("PYTHONPATH", "")]))
        self.process = subprocess.Popen(
            [
                sys.executable,
                "-c",
                f"from tests.projection.open_recorder import serve; serve({call_read}, {answer_write})",
            ],
            pass_fds=(call_read, answer_write),
            stdin=subprocess.DEVNULL,
            env=env,
            cwd=ROOT,
        )
        os.close(call_read)
        os.close(answer_write)
        if warm_up is not None:
            self.call(warm_up)

    def call(self, fn, *args, cwd=None, **kwargs):
        request = pickle.dumps((str(cwd or ROOT), fn, args, kwargs))
        data = memoryview(len(request).to_bytes(8, "little") + request)
        while data:
            data = data[os.write(self.call_write, data) :]
        size = int.from_bytes(self._read(8), "little")
        return Recorded(*pickle.loads(self._read(size)))

    def _read(self, size):
        data = b""
        while len(data) < size:
            ready, _, _ = select.select([self.answer_read], [], [], self.timeout)
            chunk = os.read(self.answer_read, size - len(data)) if ready else b""
            if not chunk:
                self.close()
                raise TimeoutError("the recorded child hung or died" if not ready else "the recorded child died")
            data += chunk
        return data

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for fd in (self.call_write, self.answer_read):
            try:
                os.close(fd)
            except OSError:
                pass


def _read_exactly(fd, size):
    data = b""
    while len(data) < size:
        chunk = os.read(fd, size - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve(call_fd, answer_fd):
    """The child's loop (see Child)."""
    recorder = InProcess()
    while (head := _read_exactly(call_fd, 8)) is not None:
        cwd, fn, args, kwargs = pickle.loads(_read_exactly(call_fd, int.from_bytes(head, "little")))
        os.chdir(cwd)
        recorder.take()
        result = error = None
        try:
            result = fn(*args, **kwargs)
        except Exception as e:
            error = e
        openings = recorder.take()
        try:
            answer = pickle.dumps((result, error, openings, os.getcwd()))
        except Exception as e:  # a result or exception that does not pickle
            answer = pickle.dumps((repr(result), RuntimeError(f"{error!r} / {e!r}"), openings, os.getcwd()))
        data = memoryview(len(answer).to_bytes(8, "little") + answer)
        while data:
            data = data[os.write(answer_fd, data) :]
