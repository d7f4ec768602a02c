# `make coverage`: line and branch coverage of src/, from the test suite and,
# separately, from the fuzzing corpus (build/fuzz/corpus, which `make
# fuzz-cov` leaves, or COVERAGE_CORPUS). For the top-level Makefile to
# include (it uses its flags and canned recipes). Everything is built with
# gcc's --coverage, unoptimized, so that lines and branches are the
# source's, in build/coverage:
#
#   varkel.oct, mex/varkel.mex, mex/varkel_reference.mex and the files
#                     beside them: a build folder for tests/run_tests.m
#   tokenizer_compare, numbers_compare
#                     the comparison programs that the suite runs
#   replay/varkel_replay
#                     the fuzzing target without libFuzzer's engine, with
#                     the modules above beside it
#
# One object per source, so that each has counts of its own: a module's
# folder under obj/ (oct, mex, ref) or obj/test for the programs.
COVERAGE_CORPUS ?= build/fuzz/corpus
COV := build/coverage
COV_FLAGS := --coverage -O0 -g
cov_objects = $(patsubst %,$(COV)/obj/$(1)/%.o,$(basename $(2)))

# $(call cov_compile,FOLDER,CXXFLAGS,MKOCTFILE OPTIONS)
define cov_compile
$(COV)/obj/$(1)/%.o: %.cc $(VARKEL_HDR) build/gen/varkel_help.h
	@mkdir -p $$(@D)
	CXXFLAGS="$(FLAGS) $(2) $(COV_FLAGS)" $(MKOCTFILE) $(3) -c -Ibuild/gen -o $$@ $$<
$(COV)/obj/$(1)/%.o: %.cpp $(VARKEL_HDR) build/gen/varkel_help.h
	@mkdir -p $$(@D)
	CXXFLAGS="$(FLAGS) $(2) $(COV_FLAGS)" $(MKOCTFILE) $(3) -c -Ibuild/gen -o $$@ $$<
endef
$(eval $(call cov_compile,oct,$(VARKEL_OCT_FLAGS),))
$(eval $(call cov_compile,mex,,--mex))
$(eval $(call cov_compile,ref,-DVARKEL_REFERENCE,--mex))

$(COV)/varkel.oct: $(call cov_objects,oct,$(VARKEL_OCT_SRC))
	LDFLAGS="$(VARKEL_LDFLAGS) --coverage" $(MKOCTFILE) -o $@ $^
$(COV)/mex/varkel.mex: $(call cov_objects,mex,$(VARKEL_MEX_SRC))
	LDFLAGS="$(VARKEL_LDFLAGS) --coverage" $(MKOCTFILE) --mex -o $@ $^
$(COV)/mex/varkel_reference.mex: $(call cov_objects,ref,$(VARKEL_MEX_SRC))
	LDFLAGS="$(VARKEL_LDFLAGS) --coverage" $(MKOCTFILE) --mex -o $@ $^

$(COV)/varkel.cc-tst: $(VARKEL_OCT_ENTRY)
	@mkdir -p $(@D)
	$(varkel_tests)
$(COV)/mex/varkel.m: $(VARKEL_HELP)
	@mkdir -p $(@D)
	cp $< $@
$(COV)/doc.info $(COV)/mex/doc.info: $(VARKEL_HELP) $(VARKEL_DOC)
	$(varkel_info)

# The programs: the sources of src/ with counts, the others alike, since
# the counts of a file that is no part of src/ are left out of the report.
$(COV)/obj/test/%.o: %.cpp
	@mkdir -p $(@D)
	g++ -std=c++17 -Wall -Wextra -pthread $(COV_FLAGS) -c -o $@ $<
$(COV)/obj/test/fuzz/inproc/%.o: fuzz/inproc/%.cc $(FUZZ_HARNESS_HDR)
	@mkdir -p $(@D)
	g++ -std=c++17 -Wall -Wextra -O2 -g $(fuzz_octave_inc) -c -o $@ $<

$(COV)/tokenizer_compare: $(call cov_objects,test,tests/tokenizer/compare.cpp tests/tokenizer/comparer.cpp \
  tests/tokenizer/debian.cpp tests/tokenizer/patched.cpp src/convert/numbers.cpp)
	g++ -pthread --coverage -o $@ $^
$(COV)/numbers_compare: $(call cov_objects,test,tests/numbers/compare.cpp tests/numbers/reference.cpp \
  src/convert/numbers.cpp)
	g++ --coverage -o $@ $^
$(call cov_objects,test,tests/tokenizer/compare.cpp tests/tokenizer/comparer.cpp tests/tokenizer/debian.cpp \
  tests/tokenizer/patched.cpp tests/numbers/compare.cpp tests/numbers/reference.cpp src/convert/numbers.cpp): \
  $(wildcard tests/tokenizer/*.h tests/numbers/*.h) src/jsmn/jsmn.h src/convert/numbers.h src/fast_float/fast_float.h

# The fuzzing target finds its modules beside it: the ones above, under
# the names that it calls.
$(COV)/replay/varkel_replay: $(call cov_objects,test,fuzz/inproc/harness fuzz/inproc/decoders \
  fuzz/inproc/replay_main tests/tokenizer/comparer.cpp tests/tokenizer/debian.cpp \
  tests/tokenizer/patched.cpp tests/numbers/reference.cpp src/convert/numbers.cpp) \
  $(COV)/varkel.oct $(COV)/mex/varkel.mex $(COV)/mex/varkel_reference.mex
	@mkdir -p $(@D)/mex
	g++ --coverage -o $@ $(filter %.o,$^) $(fuzz_octave_libs)
	ln -sf ../varkel.oct $(@D)/varkel.oct
	ln -sf ../../mex/varkel.mex $(@D)/mex/varkel_mex.mex
	ln -sf ../../mex/varkel_reference.mex $(@D)/mex/varkel_reference.mex

COV_ALL := $(call MODULES,$(COV)) $(COV)/tokenizer_compare $(COV)/numbers_compare $(COV)/replay/varkel_replay

.PHONY: coverage

coverage: deps
	@bash scripts/deps.sh coverage
	@$(MAKE) --no-print-directory $(COV_ALL)
	@python3 scripts/coverage.py --corpus $(COVERAGE_CORPUS)
