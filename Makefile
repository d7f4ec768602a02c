# Builds the module with the interpreter's own tool; `make test` and
# `make demo` first install whatever the machine is missing. `make bench`
# times varkel beside jsondecode; `make diff-long` compares varkel with
# varkel_reference on COUNT random texts from seed SEED (default: the clock).
MKOCTFILE ?= mkoctfile
OCTAVE ?= octave-cli
SRC := src/utils/varkel.cpp src/utils/convert.cpp
HDR := src/utils/convert.h
FLAGS := -std=c++17 -O2 -Wall -Wextra -fvisibility=hidden -DJSMN_PARENT_LINKS
COUNT ?= 100000
SEED ?=

.PHONY: all deps demo test bench diff-long clean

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

demo: deps
	@$(MAKE) --no-print-directory all
	@$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); run('$(CURDIR)/examples/demo.m')"

test: deps
	@$(MAKE) --no-print-directory all
	@$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); addpath('$(CURDIR)/tests'); exit(run_tests())"

bench:
	@bash scripts/deps.sh bench
	@$(MAKE) --no-print-directory all
	@$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); addpath('$(CURDIR)/bench'); run_bench('$(OCTAVE)')"

diff-long: deps
	@$(MAKE) --no-print-directory all
	@$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); addpath('$(CURDIR)/tests'); exit(diff_long($(COUNT), [$(SEED)]))"

clean:
	rm -rf build
