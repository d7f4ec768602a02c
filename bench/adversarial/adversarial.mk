# `make adversarial`: hostile texts of ADV_MB and 4 x ADV_MB megabytes,
# decoded by varkel and by jsondecode, each in an interpreter of its own that
# may take ADV_TIMEOUT seconds; prints time, peak memory and growth beside
# canada.json. ADV_BUILD is the folder that holds varkel (varkel.oct or
# varkel.mex), ADV_DATA the one that holds bench/canada.json; ADV_SHAPES, a
# comma-separated list of shape names, runs only those. Usable on its own
# (make -f bench/adversarial/adversarial.mk adversarial) or included by the
# Makefile, after its first target, which stays the default.
ADV_ROOT := $(abspath $(dir $(lastword $(MAKEFILE_LIST)))../..)
OCTAVE ?= octave-cli
ADV_MB ?= 2
ADV_TIMEOUT ?= 300
ADV_BUILD ?= $(ADV_ROOT)/build
ADV_DATA ?= $(ADV_ROOT)/data
ADV_SHAPES ?=

.PHONY: adversarial

adversarial:
	@bash $(ADV_ROOT)/scripts/deps.sh
	@$(MAKE) --no-print-directory -C $(ADV_ROOT) all
	@python3 $(ADV_ROOT)/bench/adversarial/adversarial.py --build '$(ADV_BUILD)' --data '$(ADV_DATA)' \
	  --mb $(ADV_MB) --timeout $(ADV_TIMEOUT) --octave '$(OCTAVE)' --shapes '$(ADV_SHAPES)'
