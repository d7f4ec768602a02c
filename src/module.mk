# What the module is built from and how, shared by the top-level Makefile
# (the source build in build/) and src/Makefile (the package install), so
# that both builds compile the same files with the same flags.
varkel_dir := $(dir $(lastword $(MAKEFILE_LIST)))

VARKEL_SRC := $(wildcard $(varkel_dir)utils/*.cpp)
VARKEL_HDR := $(wildcard $(varkel_dir)utils/*.h)
VARKEL_CXXFLAGS := -std=c++17 -O2 -Wall -Wextra -fvisibility=hidden -DJSMN_PARENT_LINKS

# Octave reads a MEX function's help from a same-named .m file in the
# module's own folder, and `doc` opens a doc.info found there; both are
# made from this one help text.
VARKEL_HELP := $(varkel_dir)help/varkel.m
VARKEL_DOC := $(varkel_dir)help/doc.texi

MAKEINFO ?= makeinfo

# Writes the info manual $@ from the help text, with the comment marks
# taken off and Octave's name for the see-also macro.
define varkel_info
@mkdir -p $(@D)
sed -e '1d' -e 's/^% \{0,1\}//' -e 's/@seealso/@xseealso/' $(VARKEL_HELP) > $(@D)/varkel.texi
$(MAKEINFO) --no-split -I $(@D) -o $@ $(VARKEL_DOC)
@rm -f $(@D)/varkel.texi
endef
