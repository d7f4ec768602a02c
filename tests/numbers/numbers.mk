# The number parser's comparison with the standard library's. For the
# top-level Makefile to include; alone, from the repository's root:
# make -f tests/numbers/numbers.mk TARGET.
#
#   build/numbers_compare   the comparison program
#   numbers-long            COUNT rounds (4 texts each) from seed SEED

numbers_dir := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
NUMBERS_CXX ?= g++
COUNT ?= 100000
SEED ?= 1

.PHONY: numbers-long

build/numbers_compare: $(addprefix $(numbers_dir)/,compare.cpp reference.cpp reference.h) \
  src/convert/numbers.cpp src/convert/numbers.h src/fast_float/fast_float.h
	@mkdir -p $(@D)
	$(NUMBERS_CXX) -std=c++17 -O2 -Wall -Wextra -o $@ $(filter %.cpp,$^)

numbers-long: build/numbers_compare
	build/numbers_compare $(COUNT) $(SEED)
