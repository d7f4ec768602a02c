# Builds the module with the interpreter's own tool; `make test` and
# `make demo` first install whatever the machine is missing. `make bench`
# times varkel beside jsondecode; `make diff-long` compares varkel with
# varkel_reference on COUNT random texts from seed SEED (default: the clock).
MKOCTFILE ?= mkoctfile
OCTAVE ?= octave-cli
# Sources and flags come from the file that the package build uses too.
include src/module.mk
SRC := $(VARKEL_SRC)
HDR := $(VARKEL_HDR)
FLAGS := $(VARKEL_CXXFLAGS)
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
DIST := varkel-$(VERSION)
DIST_FILES := DESCRIPTION COPYING NEWS INDEX src/Makefile src/module.mk \
  $(VARKEL_HELP) $(VARKEL_DOC) $(SRC) $(HDR)
COUNT ?= 100000
SEED ?=

.PHONY: all deps demo test bench diff-long dist test-package clean sanitize test-sanitize fuzz soak big

# The same sources again, with AddressSanitizer and UndefinedBehaviorSanitizer,
# in a folder of their own; scripts/sanitized.sh runs the interpreter with
# their runtimes preloaded.
SANFLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g
SECONDS ?= 60
WORKERS ?= $(shell nproc)

# varkel_reference is the same code with every shortcut off: the oracle
# that the tests and benchmarks compare varkel with. varkel.m holds the
# help text and doc.info the manual page, which Octave looks for beside
# the module.
all: build/varkel.mex build/varkel_reference.mex build/varkel.m build/doc.info

deps:
	@bash scripts/deps.sh

build/varkel.mex: $(SRC) $(HDR)
	@mkdir -p build
	CXXFLAGS="$(FLAGS)" $(MKOCTFILE) --mex -o $@ $(SRC)

build/varkel_reference.mex: $(SRC) $(HDR)
	@mkdir -p build
	CXXFLAGS="$(FLAGS) -DVARKEL_REFERENCE" $(MKOCTFILE) --mex -o $@ $(SRC)

build/varkel.m build/sanitize/varkel.m: $(VARKEL_HELP)
	@mkdir -p $(@D)
	cp $< $@

build/doc.info build/sanitize/doc.info: $(VARKEL_HELP) $(VARKEL_DOC)
	$(varkel_info)

build/sanitize/varkel.mex: $(SRC) $(HDR)
	@mkdir -p build/sanitize
	CXXFLAGS="$(FLAGS) $(SANFLAGS)" LDFLAGS="$(SANFLAGS)" $(MKOCTFILE) --mex -o $@ $(SRC)

build/sanitize/varkel_reference.mex: $(SRC) $(HDR)
	@mkdir -p build/sanitize
	CXXFLAGS="$(FLAGS) $(SANFLAGS) -DVARKEL_REFERENCE" LDFLAGS="$(SANFLAGS)" $(MKOCTFILE) --mex -o $@ $(SRC)

sanitize: build/sanitize/varkel.mex build/sanitize/varkel_reference.mex \
  build/sanitize/varkel.m build/sanitize/doc.info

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

# The package that `pkg install` takes: the layout that Octave's package
# manager expects, with the module's sources under src/.
dist: $(DIST).tar.gz

$(DIST).tar.gz: $(DIST_FILES)
	rm -rf build/dist
	mkdir -p build/dist/$(DIST)
	cp --parents $(DIST_FILES) build/dist/$(DIST)
	tar -C build/dist --sort=name --owner=0 --group=0 -czf $@ $(DIST)
	rm -rf build/dist

# Installs the package into a throw-away home folder, uses it and
# uninstalls it again.
test-package: deps
	@$(MAKE) --no-print-directory dist
	@bash scripts/test_package.sh $(DIST).tar.gz

bench:
	@bash scripts/deps.sh bench
	@$(MAKE) --no-print-directory all
	@$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); addpath('$(CURDIR)/bench'); run_bench('$(OCTAVE)')"

diff-long: deps
	@$(MAKE) --no-print-directory all
	@$(OCTAVE) --no-gui --quiet --eval "addpath('$(CURDIR)/build'); addpath('$(CURDIR)/tests'); exit(diff_long($(COUNT), [$(SEED)]))"

clean:
	rm -rf build varkel-*.tar.gz
