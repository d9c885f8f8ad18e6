"""Operation bodies read their arguments by the names of their parameter rows:
a name the rows do not hold, or a double read of a parameter that is not
converted to one, stops the compilation instead of reading another slot."""

import shutil
import subprocess
import sysconfig
from pathlib import Path

import pytest

SOURCES = Path(__file__).resolve().parents[2] / "src" / "models" / "orbisk"
CXX = shutil.which("g++") or shutil.which("clang++") or shutil.which("c++")

BODY = """
#include "module/op.hpp"

namespace orbisk {

inline constexpr Param PLACE[] = {{"longitude", "float", REQUIRED, Test::Real, "x"},
                                  {"latitude", "float", REQUIRED, Test::Real, "y"}};
inline constexpr Param ZONE[] = {{"zoneCode", "int", "6", Test::Int, "z"}};
inline constexpr auto ROWS = join_params(PLACE, ZONE);

static_assert(Named<ROWS>::index<"longitude">() == 0 && Named<ROWS>::index<"zoneCode">() == 2);

double body(Args& a) {
    const auto p = named<ROWS>(a);
    return READ;
}

}  // namespace orbisk
"""


def compile_body(tmp_path, read):
    source = tmp_path / "body.cpp"
    source.write_text(BODY.replace("READ", read))
    command = [CXX, "-std=c++20", "-fsyntax-only", f"-I{SOURCES}", f"-I{sysconfig.get_paths()['include']}", str(source)]
    return subprocess.run(command, capture_output=True, text=True, timeout=120)


@pytest.mark.skipif(CXX is None, reason="no C++ compiler")
@pytest.mark.parametrize(
    "read, refusal",
    [
        ('p.real<"latitude">() + (p.is_none<"zoneCode">() ? 1 : 0) + (p.obj<"longitude">() != nullptr)', None),
        ('p.real<"Latitude">()', "the operation's parameters have no such name"),
        ('p.obj<"zonecode">() != nullptr', "the operation's parameters have no such name"),
        ('p.real<"zoneCode">()', "the parameter is not converted to a double"),
    ],
)
def test_parameter_names_are_checked_while_compiling(tmp_path, read, refusal):
    done = compile_body(tmp_path, read)
    if refusal is None:
        assert done.returncode == 0, done.stderr
    else:
        assert done.returncode != 0 and refusal in done.stderr, done.stderr
