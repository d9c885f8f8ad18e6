"""The committed fuzzing seeds (fuzz/seeds/) are what fuzz/make_seeds.py
writes from the tests as they stand: a test that gained cases, or a
harness whose options byte changed, without the seeds written again fails
here."""

import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SEEDS = ROOT / "fuzz" / "seeds"


def contents(folder):
    """{path under folder: bytes} of every file below it."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*")) if p.is_file()}


def test_make_seeds_writes_the_committed_seeds(tmp_path):
    # Run from another folder: what it writes depends on the tests alone.
    out = tmp_path / "seeds"
    subprocess.run(
        [sys.executable, str(ROOT / "fuzz" / "make_seeds.py"), str(out)],
        cwd=tmp_path,
        check=True,
        capture_output=True,
        timeout=300,
    )
    written, committed = contents(out), contents(SEEDS)
    stale = {
        "missing": sorted(set(written) - set(committed)),
        "no longer written": sorted(set(committed) - set(written)),
        "changed": sorted(p for p in set(written) & set(committed) if written[p] != committed[p]),
    }
    summary = "; ".join(f"{len(paths)} {what} (first {paths[0]})" for what, paths in stale.items() if paths)
    assert not summary, f"fuzz/seeds/ is stale: {summary}; run .venv/bin/python fuzz/make_seeds.py"


def test_make_seeds_empties_only_a_folder_of_seeds(tmp_path):
    (tmp_path / "notes.txt").write_text("kept")
    done = subprocess.run(
        [sys.executable, str(ROOT / "fuzz" / "make_seeds.py"), str(tmp_path)],
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert done.returncode != 0 and "holds more than seeds" in done.stderr
    assert (tmp_path / "notes.txt").read_text() == "kept"
