# The tokenizer's comparison: Debian's jsmn against the patched copy in
# src/jsmn. For the top-level Makefile to include; alone, from the
# repository's root: make -f tests/tokenizer/tokenizer.mk TARGET.
#
#   build/tokenizer_compare  the comparison program
#   tokenizer-patch-check    src/jsmn/jsmn.patch applied to Debian's header
#                            gives src/jsmn/jsmn.h byte for byte
#   tokenizer-long           COUNT texts from the fuzzing generator with seed
#                            SEED (default: the clock), the documents in
#                            TOKENIZER_DOCS and the built-in texts, on every
#                            core; texts whose Debian walk would exceed
#                            TOKENIZER_MAX_WALK steps are skipped

tokenizer_dir := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
JSMN_DEBIAN := /usr/include/jsmn.h
TOKENIZER_CXX ?= g++
TOKENIZER_CXXFLAGS := -std=c++17 -O2 -Wall -Wextra -pthread
TOKENIZER_DOCS ?= data/bench data/jsonchecker
TOKENIZER_MAX_WALK ?= 1e9
COUNT ?= 100000
SEED ?=

.PHONY: tokenizer-patch-check tokenizer-long

# Only Debian's header comes from the system's include folder: the patched
# copy is included by its path, and no -I is given.
build/tokenizer_compare: $(addprefix $(tokenizer_dir)/,compare.cpp comparer.cpp debian.cpp patched.cpp \
  comparer.h tokenizers.h) \
  src/jsmn/jsmn.h src/jsmn/scan.h src/jsmn/scan.cpp $(JSMN_DEBIAN) src/convert/numbers.cpp src/convert/numbers.h \
  src/fast_float/fast_float.h
	@mkdir -p $(@D)
	$(TOKENIZER_CXX) $(TOKENIZER_CXXFLAGS) -o $@ $(filter-out src/jsmn/scan.cpp,$(filter %.cpp,$^))

tokenizer-patch-check:
	@out=$$(mktemp) && \
	patch -s -F0 -o "$$out" -r "$$out.rej" $(JSMN_DEBIAN) < src/jsmn/jsmn.patch && \
	cmp "$$out" src/jsmn/jsmn.h; \
	status=$$?; rm -f "$$out" "$$out.rej"; \
	if [ $$status -eq 0 ]; then echo "src/jsmn/jsmn.patch applied to $(JSMN_DEBIAN) gives src/jsmn/jsmn.h"; \
	else echo "src/jsmn/jsmn.patch applied to $(JSMN_DEBIAN) does not give src/jsmn/jsmn.h" >&2; fi; \
	exit $$status

# The batch goes through a file so that a failing generator fails the target.
tokenizer-long: build/tokenizer_compare
	@batch=$$(mktemp) && \
	python3 $(tokenizer_dir)/batch.py "$$batch" $(COUNT) $(SEED) && \
	build/tokenizer_compare --max-walk $(TOKENIZER_MAX_WALK) -b "$$batch" $(TOKENIZER_DOCS); \
	status=$$?; rm -f "$$batch"; exit $$status
