"""The file-open recorder itself: every function it stands in front of is
logged with what it opened, a FIFO before the call that waits on it, the
network (connections and name look-ups) before it is reached, nothing
that the kernel opens escapes it, and the allow-list of the safety tests."""

import errno
import os
import re
import shutil
import sys
from pathlib import Path

import pytest

from tests.projection.open_recorder import (
    NETWORK as NETWORK_KINDS,
    SHARED_LIBRARY,
    Opening,
    allowed,
    data_folders,
    database_grids,
    run_recorded,
)

CALLS = r"""
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
d = os.fsencode(sys.argv[1])
f, x = d + b"/file", d + b"/missing"
AT_FDCWD = -100
libc.fopen.restype = libc.fopen64.restype = libc.freopen.restype = libc.freopen64.restype = ctypes.c_void_p
libc.opendir.restype = ctypes.c_void_p
libc.fdopen.restype = ctypes.c_void_p
dirfd = os.open(d, os.O_RDONLY)
libc.open(d + b"/calls-begin", 0)
for name, args in [
    ("open", (f, os.O_RDONLY)), ("open64", (x, os.O_RDONLY)), ("openat", (AT_FDCWD, b"file", os.O_RDWR)),
    ("openat64", (dirfd, b"file", os.O_RDONLY)), ("__open_2", (f, os.O_RDONLY)), ("__open64_2", (f, os.O_RDONLY)),
    ("__openat_2", (dirfd, b"missing", os.O_RDONLY)), ("__openat64_2", (dirfd, b"file", os.O_RDONLY)),
    ("creat", (d + b"/made", 0o600)), ("creat64", (d + b"/made", 0o600)),
    ("fopen", (f, b"r")), ("fopen64", (f, b"a+")),
    ("freopen", (f, b"r", libc.fdopen(os.dup(0), b"r"))), ("freopen64", (f, b"w", libc.fdopen(os.dup(0), b"r"))),
    ("opendir", (d,)), ("mkstemp", (ctypes.create_string_buffer(d + b"/tmpXXXXXX"),)),
    ("mkstemp64", (ctypes.create_string_buffer(d + b"/tmpXXXXXX"),)),
]:
    getattr(libc, name)(*(ctypes.c_void_p(a) if name.startswith("freopen") and i == 2 else a for i, a in enumerate(args)))
"""


def test_each_function_is_recorded(tmp_path):
    (tmp_path / "file").write_text("x")
    os.mkfifo(tmp_path / "idle-fifo")  # not opened: no record
    code, output, openings = run_recorded(
        [sys.executable, "-c", CALLS, str(tmp_path)], timeout=60, cwd=tmp_path, input=""
    )
    assert code == 0, output
    d = str(tmp_path)
    begin = [o.path for o in openings].index(d + "/calls-begin")
    got = [
        (o.call, o.kind, o.access, re.sub(r"tmp\w{6}$", "tmpXXXXXX", o.path), re.sub(r"tmp\w{6}$", "tmpXXXXXX", o.real))
        for o in openings[begin + 1 :]
    ]
    file, missing, made = d + "/file", d + "/missing", d + "/made"
    assert got == [
        ("open", "regular", "r", file, file),
        ("open64", "failed", "r", missing, ""),
        ("openat", "regular", "rw", file, file),  # relative to the working directory
        ("openat64", "regular", "r", file, file),  # relative to a directory descriptor
        ("__open_2", "regular", "r", file, file),
        ("__open64_2", "regular", "r", file, file),
        ("__openat_2", "failed", "r", missing, ""),
        ("__openat64_2", "regular", "r", file, file),
        ("creat", "regular", "w", made, made),
        ("creat64", "regular", "w", made, made),
        ("fopen", "regular", "r", file, file),
        ("fopen64", "regular", "rw", file, file),
        ("freopen", "regular", "r", file, file),
        ("freopen64", "regular", "w", file, file),
        ("opendir", "directory", "r", d, d),
        ("mkstemp", "regular", "rw", d + "/tmpXXXXXX", d + "/tmpXXXXXX"),
        ("mkstemp64", "regular", "rw", d + "/tmpXXXXXX", d + "/tmpXXXXXX"),
    ]


FIFO = r"""
import ctypes, sys
refuse = sys.argv[2] == "refuse"
if refuse:
    ctypes.CDLL(None).open_recorder_refuse_special(1)
try:
    open(sys.argv[1]).read()
except PermissionError:
    print("refused")
"""


@pytest.mark.parametrize("mode", ["pass", "refuse"])
def test_a_fifo_is_recorded_before_the_open_waits(tmp_path, mode):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    code, output, openings = run_recorded([sys.executable, "-c", FIFO, str(fifo), mode], timeout=5, input="")
    # passed on, the open waits for a writer for ever; refused, it fails at once
    assert (code, output) == ((None, "") if mode == "pass" else (0, "refused\n"))
    assert [(o.kind, o.path) for o in openings if o.path == str(fifo)] == [("fifo", str(fifo))]


NETWORK = r"""
import ctypes, socket, sys
if sys.argv[1] == "refuse":
    ctypes.CDLL(None).open_recorder_refuse_special(1)
outcomes = []
for family, address in ((socket.AF_INET, ("127.0.0.1", 9)), (socket.AF_INET6, ("::1", 9))):
    with socket.socket(family) as s:
        try:
            s.connect(address)
        except OSError as e:
            outcomes.append(e.errno)
for lookup in (lambda: socket.getaddrinfo("localhost", "http"), lambda: socket.gethostbyname("localhost")):
    try:
        lookup()
        outcomes.append("found")
    except OSError:
        outcomes.append("failed")
with socket.socket(socket.AF_UNIX) as s:  # local: not the network
    try:
        s.connect(sys.argv[2])
    except OSError:
        pass
print(outcomes)
"""


@pytest.mark.parametrize("mode", ["pass", "refuse"])
def test_connections_and_look_ups_are_recorded(tmp_path, mode):
    code, output, openings = run_recorded(
        [sys.executable, "-c", NETWORK, mode, str(tmp_path / "sock")], timeout=30, input=""
    )
    assert code == 0, output
    network = [(o.call, o.kind, o.path) for o in openings if o.kind in NETWORK_KINDS]
    assert network[:2] == [("connect", "inet", "127.0.0.1 9"), ("connect", "inet6", "::1 9")]
    # the interpreter's gethostbyname goes through gethostbyname_r or getaddrinfo
    assert network[2] == ("getaddrinfo", "lookup", "localhost http")
    assert network[3][1:] == ("lookup", "localhost") and network[3][0].startswith(("gethostbyname", "getaddrinfo"))
    assert len(network) == 4
    if mode == "refuse":  # refused at once, nothing reaches the port or the resolver
        assert output.strip() == str([errno.EACCES, errno.EACCES, "failed", "failed"])
    assert not any(allowed(o, str(tmp_path)) for o in openings if o.kind in NETWORK_KINDS)


STRACE_WORK = r"""
import os, sys
from osgeo import osr
osr.UseExceptions()
os.write(2, b"<<window\n")
for text in ("nad27", sys.argv[1], "+proj=longlat +datum=WGS84 +nadgrids=gk99.prj"):
    s, t = osr.SpatialReference(), osr.SpatialReference()
    try:
        s.SetFromUserInput(text)
        t.ImportFromEPSG(4326)
        osr.CoordinateTransformation(s, t)
    except RuntimeError:
        pass
os.listdir(".")
import json.tool, zipfile  # modules not loaded yet
os.write(2, b"window>>\n")
"""


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")
def test_nothing_the_kernel_opens_escapes_the_recorder(tmp_path):
    # GDAL's and PROJ's readers (files, grids looked up in every search
    # folder, the database) and the interpreter's imports, seen by strace
    # and by the recorder: the same files
    (tmp_path / "gk99.prj").write_text('GEOGCS["x",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]]]')
    trace = tmp_path / "trace"
    code, output, openings = run_recorded(
        ["strace", "-f", "-qq", "-e", "trace=open,openat,openat2,creat,write", "-o", str(trace), sys.executable]
        + ["-c", STRACE_WORK, str(tmp_path / "gk99.prj")],
        timeout=120,
        cwd=tmp_path,
        input="",
    )
    assert code == 0, output
    lines = trace.read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if "<<window" in line)
    end = next(i for i, line in enumerate(lines) if "window>>" in line)
    seen = {
        os.path.normpath(os.path.join(tmp_path, m.group(1)))
        for line in lines[start:end]
        if (m := re.search(r'\bopen(?:at2?)?\((?:AT_FDCWD, |\d+, )?"((?:[^"\\]|\\.)*)"', line))
    }
    recorded = {os.path.normpath(o.path) for o in openings}
    assert len(seen) > 100  # every search folder, for every grid of the NAD27 transformations
    # the one kind the recorder does not see: the loader opening the shared
    # libraries of the extension modules imported (the allow-list admits
    # them all)
    missed = seen - recorded
    assert missed and {p for p in missed if not SHARED_LIBRARY.search(p)} == set()


def test_the_allow_list():
    proj = next(f for f in data_folders() if Path(f, "proj.db").is_file())
    cwd = "/srv/work"
    grid = sorted(database_grids())[0]
    pid = os.getpid()

    def opening(kind, path, access="r", real=None):
        return Opening(pid, "open", kind, access, path, path if real is None and kind != "failed" else real or "")

    cases = [
        (opening("regular", proj + "/proj.db"), True),
        (opening("failed", proj + "/conus"), True),
        (opening("regular", proj + "/proj.db", access="rw"), False),  # a data folder is read only
        (opening("fifo", proj + "/conus"), False),
        (opening("directory", proj), False),
        (opening("regular", proj + "/../../../etc/passwd", real="/etc/passwd"), False),
        (opening("failed", proj + "/../../../etc/passwd"), False),
        (opening("regular", os.__file__), True),
        (opening("directory", os.path.dirname(os.__file__)), True),  # the import system's listing
        (opening("regular", os.path.dirname(os.__file__) + "/__pycache__/x.pyc.123", access="w"), True),
        (opening("regular", os.__file__, access="w"), False),
        (opening("regular", "/etc/passwd"), False),
        (opening("chardev", "/dev/null"), False),
        (opening("failed", "/dev/stdin"), False),
        (opening("regular", "/proc/self/status"), True),
        (opening("regular", f"/proc/{pid}/maps"), True),
        (opening("regular", "/proc/1/environ"), False),
        (opening("regular", "/sys/fs/cgroup/cpu.max"), True),
        (opening("regular", "/sys/kernel/notes"), False),
        (opening("regular", "/usr/lib/x86_64-linux-gnu/libproj.so.25"), True),
        (opening("regular", "/usr/lib/os-release"), False),
        (opening("failed", f"{cwd}/{grid}"), True),  # PROJ's own grid, looked up in the working directory
        (opening("regular", f"{cwd}/{grid}"), False),  # ... but not found there
        (opening("failed", f"{cwd}/@null"), True),  # the null grid, likewise
        (opening("regular", f"{cwd}/@null"), False),
        (opening("failed", f"{cwd}/@conus"), False),
        (opening("failed", f"{cwd}/gk99.prj"), False),
        (opening("failed", f"/elsewhere/{grid}"), False),
    ]
    assert [allowed(o, cwd) for o, _ in cases] == [expected for _, expected in cases]
