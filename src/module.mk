# What the modules are built from and how, shared by the top-level Makefile
# (the source build in build/) and src/Makefile (the package install), so
# that both builds compile the same files with the same flags. The one
# converter (convert/) is built into each module with the value-building
# layer of its host (host/) and its entry point (entry/).
varkel_dir := $(dir $(lastword $(MAKEFILE_LIST)))

# The Octave-native function alone converts on threads of its own
# (parallel.cpp): the MEX interface is the interpreter's thread's.
VARKEL_PARALLEL := $(varkel_dir)convert/parallel.cpp
VARKEL_CONVERT := $(filter-out $(VARKEL_PARALLEL),$(wildcard $(varkel_dir)convert/*.cpp)) $(varkel_dir)jsmn/scan.cpp
VARKEL_OCT_ENTRY := $(varkel_dir)entry/varkel_oct.cc
VARKEL_OPTIONS := $(varkel_dir)entry/options.cpp
VARKEL_OCT_SRC := $(VARKEL_OCT_ENTRY) $(VARKEL_OPTIONS) $(VARKEL_CONVERT) $(VARKEL_PARALLEL) $(varkel_dir)host/oct_values.cc
VARKEL_MEX_SRC := $(varkel_dir)entry/varkel_mex.cpp $(VARKEL_OPTIONS) $(VARKEL_CONVERT) $(varkel_dir)host/mex_values.cpp
VARKEL_HDR := $(wildcard $(varkel_dir)*/*.h) $(varkel_dir)entry/exports.map
VARKEL_CXXFLAGS := -std=c++17 -O2 -Wall -Wextra -fvisibility=hidden -DJSMN_PARENT_LINKS
# The Octave-native function builds the converter on Octave's own values.
VARKEL_OCT_FLAGS := -DVARKEL_OCT
VARKEL_LDFLAGS := -Wl,--version-script=$(varkel_dir)entry/exports.map

# Octave reads a MEX function's help from a same-named .m file in the
# module's own folder, and a compiled function's from its own text, made
# here from the same file; `doc` opens a doc.info found beside either.
VARKEL_HELP := $(varkel_dir)help/varkel.m
VARKEL_DOC := $(varkel_dir)help/doc.texi

MAKEINFO ?= makeinfo

# The oldest interpreter whose interface the sources are written for; the
# build stops at once on an older one.
VARKEL_OCTAVE_MIN := 7
define varkel_octave_check
@v=$$($(MKOCTFILE) -p OCTAVE_VERSION) && [ "$${v%%.*}" -ge $(VARKEL_OCTAVE_MIN) ] || \
  { echo "varkel needs GNU Octave $(VARKEL_OCTAVE_MIN) or later; $(MKOCTFILE) here is of Octave $$v." >&2; exit 1; }
endef

# Writes the header $@ that defines VARKEL_HELP, the help text without its
# comment marks, as a C string: the text Octave reads from the .m file.
define varkel_help_header
@mkdir -p $(@D)
{ echo '#define VARKEL_HELP \'; \
  sed -e 's/^%//' -e 's/[\\"]/\\&/g' -e 's/.*/"&\\n" \\/' $(VARKEL_HELP); \
  echo '""'; } > $@
endef

# Writes $@, the test blocks of the Octave-native function's source, which
# Octave's `test varkel` finds beside the function as varkel.cc-tst.
define varkel_tests
sed -n -e '/^%!/p' $(VARKEL_OCT_ENTRY) > $@
endef

# Writes $@, the MEX module's help file with the same test blocks after
# the help: `test varkel` takes a varkel.m on the path before any
# varkel.cc-tst, and so finds the tests with either module.
define varkel_help_file
@mkdir -p $(@D)
{ cat $(VARKEL_HELP); echo; sed -n -e '/^%!/p' $(VARKEL_OCT_ENTRY); } > $@
endef

# Writes the info manual $@ from the help text, with the comment marks
# taken off and Octave's name for the see-also macro.
define varkel_info
@mkdir -p $(@D)
sed -e '1d' -e 's/^% \{0,1\}//' -e 's/@seealso/@xseealso/' $(VARKEL_HELP) > $(@D)/varkel.texi
$(MAKEINFO) --no-split -I $(@D) -o $@ $(VARKEL_DOC)
@rm -f $(@D)/varkel.texi
endef
