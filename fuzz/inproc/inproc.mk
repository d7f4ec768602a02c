# The in-process, coverage-guided fuzzing target, for the top-level Makefile
# to include (it uses its module macro):
#
#   build/fuzz/varkel_fuzz   libFuzzer's engine with the harness, the tokenizer
#                            comparison and the number reader, built with
#                            clang under AddressSanitizer and
#                            UndefinedBehaviorSanitizer
#   build/fuzz/varkel.oct, build/fuzz/mex/varkel_mex.mex,
#   build/fuzz/mex/varkel_reference.mex
#                            the three modules, built alike, which the
#                            harness's interpreter loads from beside it
#
# Coverage is counted in the modules, the patched tokenizer and the number
# reader: the code under test. The harness itself and Debian's tokenizer
# are left out, so that the engine steers by the module's branches alone;
# Debian's tokenizer is built plainly, its walk being slow enough as it is.
FUZZ_CXX ?= clang++
FUZZ_SAN := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g
FUZZ_COV := -fsanitize=fuzzer-no-link
FUZZ_FLAGS := -std=c++17 -O2 -Wall -Wextra
FUZZ_MODULES := build/fuzz/varkel.oct build/fuzz/mex/varkel_mex.mex build/fuzz/mex/varkel_reference.mex
# Evaluated where used, so that make runs mkoctfile only for these targets.
fuzz_octave_inc = $(shell $(MKOCTFILE) -p INCFLAGS)
# From Octave 11 on, the MEX interface is a library of its own, which MEX
# modules need and the interpreter's own program links: so does the target.
fuzz_octlibdir = $(shell $(MKOCTFILE) -p OCTLIBDIR)
fuzz_octave_libs = -L$(fuzz_octlibdir) -Wl,-rpath,$(fuzz_octlibdir) $(shell $(MKOCTFILE) -p OCTAVE_LIBS) \
  $(if $(wildcard $(fuzz_octlibdir)/liboctmex.so),-loctmex)

$(eval $(call module,build/fuzz/varkel.oct,$(VARKEL_OCT_SRC),$(VARKEL_OCT_FLAGS) $(FUZZ_SAN) $(FUZZ_COV),,$(FUZZ_SAN)))
$(eval $(call module,build/fuzz/mex/varkel_mex.mex,$(VARKEL_MEX_SRC),$(FUZZ_SAN) $(FUZZ_COV),--mex,$(FUZZ_SAN)))
$(eval $(call module,build/fuzz/mex/varkel_reference.mex,$(VARKEL_MEX_SRC),-DVARKEL_REFERENCE $(FUZZ_SAN) $(FUZZ_COV),--mex,$(FUZZ_SAN)))
$(FUZZ_MODULES): export CXX := $(FUZZ_CXX)

FUZZ_HARNESS_HDR := fuzz/inproc/decoders.h tests/tokenizer/comparer.h tests/tokenizer/tokenizers.h \
  tests/numbers/reference.h src/convert/numbers.h

build/fuzz/obj/harness.o: fuzz/inproc/harness.cc $(FUZZ_HARNESS_HDR)
build/fuzz/obj/decoders.o: fuzz/inproc/decoders.cc $(FUZZ_HARNESS_HDR)
build/fuzz/obj/harness.o build/fuzz/obj/decoders.o:
	@mkdir -p $(@D)
	$(FUZZ_CXX) $(FUZZ_FLAGS) $(FUZZ_SAN) $(fuzz_octave_inc) -c -o $@ $<

build/fuzz/obj/comparer.o: tests/tokenizer/comparer.cpp $(FUZZ_HARNESS_HDR)
build/fuzz/obj/reference.o: tests/numbers/reference.cpp $(FUZZ_HARNESS_HDR)
build/fuzz/obj/comparer.o build/fuzz/obj/reference.o:
	@mkdir -p $(@D)
	$(FUZZ_CXX) $(FUZZ_FLAGS) $(FUZZ_SAN) -c -o $@ $<

build/fuzz/obj/patched.o: tests/tokenizer/patched.cpp tests/tokenizer/tokenizers.h src/jsmn/jsmn.h src/jsmn/scan.h \
  src/jsmn/scan.cpp
build/fuzz/obj/numbers.o: src/convert/numbers.cpp src/convert/numbers.h src/fast_float/fast_float.h
build/fuzz/obj/patched.o build/fuzz/obj/numbers.o:
	@mkdir -p $(@D)
	$(FUZZ_CXX) $(FUZZ_FLAGS) $(FUZZ_SAN) $(FUZZ_COV) -c -o $@ $<

build/fuzz/obj/debian.o: tests/tokenizer/debian.cpp tests/tokenizer/tokenizers.h $(JSMN_DEBIAN)
	@mkdir -p $(@D)
	$(FUZZ_CXX) $(FUZZ_FLAGS) -c -o $@ $<

FUZZ_OBJ := $(addprefix build/fuzz/obj/,harness.o decoders.o comparer.o reference.o patched.o numbers.o debian.o)

build/fuzz/varkel_fuzz: $(FUZZ_OBJ) $(FUZZ_MODULES)
	$(FUZZ_CXX) -fsanitize=fuzzer,address,undefined -o $@ $(FUZZ_OBJ) $(fuzz_octave_libs)
