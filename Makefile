# Builds the module with the interpreter's own tool; `make test` and
# `make demo` first install whatever the machine is missing. `make bench`
# `make bench-shapes` and `make bench-real` time varkel beside jsondecode,
# `make bench-threads` varkel on 1 to 8 threads; `make diff-long` compares
# varkel with varkel_reference on COUNT random texts from seed SEED (default:
# the clock).
MKOCTFILE ?= mkoctfile
OCTAVE ?= octave-cli
# Every interpreter started here leaves the user's own startup files and
# history alone.
RUN = $(OCTAVE) --no-gui --quiet --norc --no-history
# The modules of a build folder on the path: varkel is the Octave-native
# function, varkel_reference comes from mex/.
USE = addpath('$(CURDIR)/$(1)/mex'); addpath('$(CURDIR)/$(1)');
# A benchmark's folder of bench/ on the path, with bench/common/, which holds
# what the benchmarks share.
BENCH = addpath('$(CURDIR)/bench/common'); addpath('$(CURDIR)/bench/$(1)');
# Sources and flags come from the file that the package build uses too.
include src/module.mk
FLAGS := $(VARKEL_CXXFLAGS)
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
DIST := varkel-$(VERSION)
DIST_FILES := DESCRIPTION COPYING NEWS INDEX src/Makefile src/module.mk \
  $(VARKEL_HELP) $(VARKEL_DOC) $(VARKEL_OCT_SRC) $(VARKEL_HDR)
COUNT ?= 100000
SEED ?=

.PHONY: all deps octave-version demo test bench bench-shapes bench-real bench-threads bench-orders bench-steady bench-floor diff-long dist \
  test-package clean sanitize test-sanitize tsan test-tsan fuzz soak big fuzz-cov fuzz-replay

# The same sources again, with AddressSanitizer and UndefinedBehaviorSanitizer,
# in a folder of their own; scripts/sanitized.sh runs the interpreter with
# their runtimes preloaded.
SANFLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g
# The Octave-native function again with ThreadSanitizer, for the threads
# that convert the parts of a text; the MEX module has none. Its folder's
# mex/ holds copies of build/mex/'s modules, for varkel_reference and the
# suite's MEX run.
TSANFLAGS := -fsanitize=thread -g -O1
SECONDS ?= 60
WORKERS ?= $(shell nproc)
JOBS ?= $(shell n=$$(nproc); echo $$(( n < 6 ? n : 6 )))

# Each build folder holds varkel.oct, the function Octave users get, with
# its own tests for `test varkel` in varkel.cc-tst, and in mex/ the MEX module varkel.mex and varkel_reference.mex, the same code
# with every shortcut off: the oracle that the tests and benchmarks compare
# with. The MEX module's help comes from varkel.m beside it, and doc.info
# is the manual page that `doc` looks for beside either module.
MODULES = $(1)/varkel.oct $(1)/varkel.cc-tst $(1)/doc.info $(1)/mex/varkel.mex $(1)/mex/varkel_reference.mex \
  $(1)/mex/varkel.m $(1)/mex/doc.info
all: $(call MODULES,build)

deps:
	@bash scripts/deps.sh

octave-version:
	$(varkel_octave_check)

# $(call module,FILE,SOURCES,CXXFLAGS,MKOCTFILE OPTIONS,LDFLAGS)
define module
$(1): $(2) $(VARKEL_HDR) build/gen/varkel_help.h | octave-version
	@mkdir -p $$(@D)
	CXXFLAGS="$(FLAGS) $(3)" LDFLAGS="$(VARKEL_LDFLAGS) $(5)" $(MKOCTFILE) $(4) -Ibuild/gen -o $$@ $(2)
endef
$(eval $(call module,build/varkel.oct,$(VARKEL_OCT_SRC),$(VARKEL_OCT_FLAGS)))
$(eval $(call module,build/mex/varkel.mex,$(VARKEL_MEX_SRC),,--mex))
$(eval $(call module,build/mex/varkel_reference.mex,$(VARKEL_MEX_SRC),-DVARKEL_REFERENCE,--mex))
$(eval $(call module,build/sanitize/varkel.oct,$(VARKEL_OCT_SRC),$(VARKEL_OCT_FLAGS) $(SANFLAGS),,$(SANFLAGS)))
$(eval $(call module,build/sanitize/mex/varkel.mex,$(VARKEL_MEX_SRC),$(SANFLAGS),--mex,$(SANFLAGS)))
$(eval $(call module,build/sanitize/mex/varkel_reference.mex,$(VARKEL_MEX_SRC),-DVARKEL_REFERENCE $(SANFLAGS),--mex,$(SANFLAGS)))
$(eval $(call module,build/tsan/varkel.oct,$(VARKEL_OCT_SRC),$(VARKEL_OCT_FLAGS) $(TSANFLAGS),,$(TSANFLAGS)))

build/varkel.cc-tst build/sanitize/varkel.cc-tst: $(VARKEL_OCT_ENTRY)
	@mkdir -p $(@D)
	$(varkel_tests)

build/gen/varkel_help.h: $(VARKEL_HELP) src/module.mk
	$(varkel_help_header)

build/mex/varkel.m build/sanitize/mex/varkel.m: $(VARKEL_HELP) $(VARKEL_OCT_ENTRY)
	$(varkel_help_file)

build/doc.info build/mex/doc.info build/sanitize/doc.info build/sanitize/mex/doc.info: $(VARKEL_HELP) $(VARKEL_DOC)
	$(varkel_info)

sanitize: $(call MODULES,build/sanitize)

tsan: build/tsan/varkel.oct

# Copies, not a link: the suite checks that varkel is the module of the
# folder that it was given, by the path that it was given.
build/tsan/mex/%.mex: build/mex/%.mex
	@mkdir -p $(@D)
	cp $< $@

demo: deps
	@$(MAKE) --no-print-directory all
	@$(RUN) --eval "$(call USE,build) run('$(CURDIR)/examples/demo.m')"

# A short fuzzing campaign first, the in-process one, which reaches more of
# the code in 30 s than fuzz/fuzz.py does; the suite's "N passed, N failed"
# stays the last line, and either failing fails the target.
test: deps
	@bash scripts/deps.sh fuzz
	@$(MAKE) --no-print-directory all build/fuzz/varkel_fuzz
	@status=0; \
	python3 fuzz/inproc/campaign.py --seconds 30 --jobs $(JOBS) || status=1; \
	$(RUN) --eval "addpath('$(CURDIR)/tests'); exit(run_tests('$(CURDIR)/build'))" || status=1; \
	exit $$status

test-sanitize: deps
	@$(MAKE) --no-print-directory sanitize
	@scripts/sanitized.sh $(RUN) --eval "addpath('$(CURDIR)/tests'); exit(run_tests('$(CURDIR)/build/sanitize'))"

# ThreadSanitizer's runtime is the interpreter's alone: the programs that
# the tests start, not instrumented, crash with it preloaded. The suite's
# decoding tests, then the documents of data/real/, each against its decode
# on one thread, with every text that allows it split among 4 threads into
# slices of two or three elements. The tests left out start interpreters
# that load the module without the runtime, read the help beside it, find
# in the module no symbols but the host's (the runtime's are there), or
# test programs of their own.
TSAN_RUN = VARKEL_THREADS=4 VARKEL_SPLIT_ALL=1 scripts/sanitized.sh --thread $(RUN) --eval \
  "unsetenv('LD_PRELOAD'); addpath('$(CURDIR)/tests'); $(1)"
TSAN_TESTS = exit(run_tests('$(CURDIR)/build/tsan', {'test_arrays.m', 'test_differential.m', 'test_interface.m', \
  'test_native.m', 'test_objects.m', 'test_options.m', 'test_regressions.m', 'test_scalars.m'}, 'oct'))
test-tsan: deps
	@$(MAKE) --no-print-directory tsan build/tsan/mex/varkel.mex build/tsan/mex/varkel_reference.mex
	@$(call TSAN_RUN,$(TSAN_TESTS))
	@$(call TSAN_RUN,$(call USE,build/tsan) addpath('$(CURDIR)/scripts'); exit(real_on_threads(4) > 0))

# Time-bounded: SECONDS of decoding in WORKERS interpreters, then the
# minimizing of whatever failed.
fuzz: deps
	@$(MAKE) --no-print-directory sanitize
	@python3 fuzz/fuzz.py --seconds $(SECONDS) --workers $(WORKERS)

# The in-process, coverage-guided campaign: SECONDS of libFuzzer in JOBS
# processes (default: 6, or fewer cores), then the minimizing of whatever
# failed. fuzz-replay decodes the saved inputs FILE (one or more) again with
# a full report.
fuzz-cov: deps
	@bash scripts/deps.sh fuzz
	@$(MAKE) --no-print-directory build/fuzz/varkel_fuzz all
	@python3 fuzz/inproc/campaign.py --seconds $(SECONDS) --jobs $(JOBS)

fuzz-replay: deps
	@bash scripts/deps.sh fuzz
	@$(MAKE) --no-print-directory build/fuzz/varkel_fuzz
	@python3 fuzz/inproc/campaign.py --replay $(FILE)

soak: deps
	@$(MAKE) --no-print-directory all
	@$(RUN) --eval "$(call USE,build) addpath('$(CURDIR)/tests'); run('$(CURDIR)/fuzz/soak.m')"

# A document of BIG_MB megabytes, decoded by varkel and by jsondecode, each
# in an interpreter of its own. BIG_LIMIT_MB, when set, bounds the
# interpreters' address space, to see what running out of memory gives.
# The document comes from bench/common/big_document.m, which make
# bench-threads times too.
big: deps
	@$(MAKE) --no-print-directory all
	@for decoder in varkel jsondecode; do \
	  ($(if $(BIG_LIMIT_MB),ulimit -v $$(( $(BIG_LIMIT_MB) * 1024 )) &&) \
	   $(RUN) --eval "$(call USE,build) addpath('$(CURDIR)/bench/common'); decoder = '$$decoder'; \
	     run('$(CURDIR)/fuzz/big.m')") || exit 1; \
	done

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

# `make demo` and `make test` as root on a bare Debian system of RELEASE
# (bullseye, bookworm, trixie, sid, or 11, 12, 13, unstable), from a clone
# of the commit at HEAD; test-fresh-all takes the four in turn.
.PHONY: test-fresh test-fresh-all
test-fresh:
	@bash scripts/test_fresh.sh $(RELEASE)

test-fresh-all:
	@bash scripts/test_fresh.sh all

# The floor that the benchmarks print beside varkel's times: simdjson's
# parse of the same text, a program of the benchmark's own (the modules
# never link simdjson).
build/bench_floor: bench/common/floor.cpp
	@mkdir -p $(@D)
	$(CXX) -std=c++17 -O2 -Wall -Wextra -o $@ $< -lsimdjson

bench:
	@bash scripts/deps.sh bench
	@$(MAKE) --no-print-directory all build/bench_floor
	@$(RUN) --eval "$(call USE,build) $(call BENCH,documents) run_bench('$(OCTAVE)')"

# Every shape and size of document (bench/common/shapes.py --list), varkel
# beside jsondecode; SHAPES (a regular expression on the names) and SIZES
# (some of 100B,10kB,1MB,10MB,20MB) choose a part. The documents stay in
# build/shapes/ for the next run. The ratios by family of shapes are drawn
# into doc/shapes.svg by a run of every shape and size, else into
# build/shapes.svg.
bench-shapes:
	@bash scripts/deps.sh bench
	@$(MAKE) --no-print-directory all build/bench_floor
	@SHAPES='$(SHAPES)' SIZES='$(SIZES)' $(RUN) --eval "$(call USE,build) $(call BENCH,shapes) run_shapes('$(OCTAVE)')"

# The real documents of data/real/ (data/README.md says where each comes
# from), unpacked into build/real/, varkel beside jsondecode; DOCS (a regular
# expression on the file names) chooses a part, FILES (shell globs) other
# documents, and SPREAD=1 times the spread of repeated runs instead.
bench-real:
	@bash scripts/deps.sh bench
	@$(MAKE) --no-print-directory all
	@DOCS='$(DOCS)' FILES='$(FILES)' SPREAD='$(SPREAD)' $(RUN) --eval "$(call USE,build) $(call BENCH,real) \
	  addpath('$(CURDIR)/tests'); run_real('$(OCTAVE)')"

# Large documents on 1, 2, 4 and 8 threads: the shapes of bench-shapes at
# 10MB and 20MB (SHAPES and SIZES as there; SHAPES=none leaves them out), the
# real documents from 8 MB, and make big's, beside jsondecode and the default
# count too; then the release of the value and the peak memory of a decode on
# 1 and on 8 threads.
bench-threads:
	@bash scripts/deps.sh bench
	@$(MAKE) --no-print-directory all
	@SHAPES='$(SHAPES)' SIZES='$(SIZES)' $(RUN) --eval "$(call USE,build) $(call BENCH,threads) \
	  addpath('$(CURDIR)/tests'); run_threads('$(OCTAVE)')"

# A glTF-like model whose arrays of keys hold objects of the same keys in
# other orders, and the same model in one order, varkel beside jsondecode.
bench-orders:
	@$(MAKE) --no-print-directory all
	@$(RUN) --eval "$(call BENCH,orders) key_orders('$(CURDIR)/build')"

# How much each document's time moves from run to run in one process, with
# other documents decoded in between, varkel beside jsondecode; ROUNDS runs
# of each (default 21).
bench-steady: deps
	@$(MAKE) --no-print-directory all
	@$(RUN) --eval "$(call USE,build) $(call BENCH,steady) steady($(or $(ROUNDS),21))"

# varkel beside its combined floor: the value floor, the cheapest way the
# interpreter's public API builds the value varkel gives, from plain data
# prepared beforehand (bench/floor/floor_build.cc, a module of the
# benchmark's own), plus simdjson's parse of the same text (build/bench_floor),
# since a decoder that reads text does at least both; beside jsondecode, on
# the documents of bench-shapes from 1 MB (SHAPES and SIZES as there) and on
# those of make bench, or on FILES (shell globs) instead; and the module's
# tokenizing and its reading of numbers alone (the module's tokenizer and
# number reader built into the value floor's).
build/bench/floor_build.oct: bench/floor/floor_build.cc src/convert/numbers.cpp src/convert/numbers.h src/jsmn/jsmn.h \
  src/jsmn/scan.cpp src/jsmn/scan.h
	@mkdir -p $(@D)
	CXXFLAGS="-std=c++17 -O2 -Wall -Wextra -DJSMN_PARENT_LINKS" $(MKOCTFILE) -Isrc/jsmn -Isrc/convert -o $@ \
	  bench/floor/floor_build.cc src/convert/numbers.cpp src/jsmn/scan.cpp

bench-floor:
	@bash scripts/deps.sh bench
	@$(MAKE) --no-print-directory all build/bench/floor_build.oct build/bench_floor
	@SHAPES='$(SHAPES)' SIZES='$(SIZES)' FILES='$(FILES)' $(RUN) --eval "$(call USE,build) addpath('$(CURDIR)/build/bench'); \
	  $(call BENCH,floor) run_floor()"

# What the options cost and what JSON Lines gains: varkel beside its Strict
# and Unicode decodes on the documents of make bench, the real ones and the
# shapes at 1 MB; and logs of web-service records in one Lines call beside
# loops over their lines and an array text of them. DOCS (a regular
# expression on the document names) and LINES (some of 1000,10000,100000)
# choose a part, and either set to none leaves its part out.
.PHONY: bench-options
bench-options: deps
	@$(MAKE) --no-print-directory all
	@DOCS='$(DOCS)' LINES='$(LINES)' $(RUN) --eval "$(call USE,build) $(call BENCH,options) \
	  addpath('$(CURDIR)/tests'); run_options()"

diff-long: deps
	@$(MAKE) --no-print-directory all
	@$(RUN) --eval "$(call USE,build) addpath('$(CURDIR)/tests'); exit(diff_long($(COUNT), [$(SEED)]))"

# The comparisons of the tokenizer and of the number parser with their
# references, `make adversarial`, and their longer runs.
include tests/tokenizer/tokenizer.mk tests/numbers/numbers.mk bench/adversarial/adversarial.mk fuzz/inproc/inproc.mk \
  scripts/coverage.mk

clean:
	rm -rf build varkel-*.tar.gz
