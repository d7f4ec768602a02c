# Builds the module with the interpreter's own tool; `make test` and
# `make demo` first install whatever the machine is missing.
MKOCTFILE ?= mkoctfile
OCTAVE ?= octave-cli
SRC := src/utils/varkel.cpp src/utils/convert.cpp
HDR := src/utils/convert.h
FLAGS := -std=c++17 -O2 -Wall -Wextra -fvisibility=hidden -DJSMN_PARENT_LINKS

.PHONY: all deps demo test clean sanitize test-sanitize fuzz soak big

# The same sources again, with AddressSanitizer and UndefinedBehaviorSanitizer,
# in a folder of their own; scripts/sanitized.sh runs the interpreter with
# their runtimes preloaded.
SANFLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g
SECONDS ?= 60
WORKERS ?= $(shell nproc)

# varkel_reference is the same code with every shortcut off: the oracle
# that the tests and benchmarks compare varkel with.
all: build/varkel.mex build/varkel_reference.mex

deps:
	@bash scripts/deps.sh

build/varkel.mex: $(SRC) $(HDR)
	@mkdir -p build
	CXXFLAGS="$(FLAGS)" $(MKOCTFILE) --mex -o $@ $(SRC)

build/varkel_reference.mex: $(SRC) $(HDR)
	@mkdir -p build
	CXXFLAGS="$(FLAGS) -DVARKEL_REFERENCE" $(MKOCTFILE) --mex -o $@ $(SRC)

build/sanitize/varkel.mex: $(SRC) $(HDR)
	@mkdir -p build/sanitize
	CXXFLAGS="$(FLAGS) $(SANFLAGS)" LDFLAGS="$(SANFLAGS)" $(MKOCTFILE) --mex -o $@ $(SRC)

build/sanitize/varkel_reference.mex: $(SRC) $(HDR)
	@mkdir -p build/sanitize
	CXXFLAGS="$(FLAGS) $(SANFLAGS) -DVARKEL_REFERENCE" LDFLAGS="$(SANFLAGS)" $(MKOCTFILE) --mex -o $@ $(SRC)

sanitize: build/sanitize/varkel.mex build/sanitize/varkel_reference.mex

demo: deps
	@$(MAKE) --no-print-directory all
	@$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); run('$(CURDIR)/examples/demo.m')"

# A short fuzzing campaign first; the suite's "N passed, N failed" stays the
# last line, and either failing fails the target.
test: deps
	@$(MAKE) --no-print-directory all sanitize
	@status=0; \
	python3 fuzz/fuzz.py --seconds 30 || status=1; \
	$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); addpath('$(CURDIR)/tests'); exit(run_tests())" || status=1; \
	exit $$status

test-sanitize: deps
	@$(MAKE) --no-print-directory sanitize
	@scripts/sanitized.sh $(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build/sanitize'); addpath('$(CURDIR)/tests'); exit(run_tests())"

# Time-bounded: SECONDS of decoding in WORKERS interpreters, then the
# minimizing of whatever failed.
fuzz: deps
	@$(MAKE) --no-print-directory sanitize
	@python3 fuzz/fuzz.py --seconds $(SECONDS) --workers $(WORKERS)

soak: deps
	@$(MAKE) --no-print-directory all
	@$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); addpath('$(CURDIR)/tests'); run('$(CURDIR)/fuzz/soak.m')"

# BIG_LIMIT_MB, when set, bounds the interpreter's address space, to see
# what running out of memory gives.
big: deps
	@$(MAKE) --no-print-directory all
	@$(if $(BIG_LIMIT_MB),ulimit -v $$(( $(BIG_LIMIT_MB) * 1024 )) &&) \
	$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); run('$(CURDIR)/fuzz/big.m')"

clean:
	rm -rf build
