# The two commands of the README: `make demo` and `make test`.  Both set up
# everything they need first (scripts/setup.sh is idempotent).
PY := .venv/bin/python

.PHONY: setup demo test bench accuracy clean lint sanitize test-asan fuzz fuzz-one

setup:
	@bash scripts/setup.sh

demo: setup
	@$(PY) scripts/demo.py

test: setup
	@$(PY) -m pytest -q $(PYTEST_ARGS)

# Every benchmark script: speed only (bench/timing.py is their shared timing).
bench: setup
	@for b in $(wildcard bench/bench_*.py); do echo "== $$b"; $(PY) $$b || exit 1; done

# The accuracy scripts, which print the tables of docs/accuracy.md.
accuracy: setup
	@for b in $(wildcard bench/accuracy_*.py); do echo "== $$b"; $(PY) $$b || exit 1; done

# The layout and lint the pre-commit hooks keep, checked without changing a
# file (CI runs it, so a commit made without the hooks is caught).
lint: setup
	@.venv/bin/ruff check .
	@.venv/bin/ruff format --check .
	@git ls-files '*.cpp' '*.hpp' | xargs .venv/bin/clang-format --dry-run -Werror

clean:
	rm -rf build .venv/cmake-build .venv/.orbisk-build .venv-asan/cmake-build .venv-asan/.orbisk-build

# The sanitized build (.venv-asan) and the whole suite against it.
sanitize:
	@bash scripts/sanitize.sh

test-asan: sanitize
	@scripts/asan-run python -m pytest -q $(PYTEST_ARGS)

# Every harness for FUZZ_SECONDS (default 60) each, in parallel over the
# cores; `make fuzz-one NAME` (or NAME=...) runs one.
fuzz:
	@fuzz/run.sh

ifeq (fuzz-one,$(firstword $(MAKECMDGOALS)))
FUZZ_NAME := $(wordlist 2,$(words $(MAKECMDGOALS)),$(MAKECMDGOALS))
$(eval $(FUZZ_NAME):;@:)
endif
fuzz-one:
	@test -n "$(or $(NAME),$(FUZZ_NAME))" || { echo "usage: make fuzz-one NAME" >&2; exit 2; }
	@fuzz/run.sh $(or $(NAME),$(FUZZ_NAME))
