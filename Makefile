# Thin front end over CMake.
#
#   make            builds build/tq                      (C++ compiler, CMake, make)
#   make install    installs the program and its docs    (the same)
#   make uninstall  removes what make install installed
#   make check      every test, normal and sanitizer build (also GoogleTest, Python 3)
#   make check-heavy  the tests that need gigabytes of memory and data (Python 3)
#   make dist       tq-VERSION.tar.gz of the files git tracks (also git)
#   make deb        a Debian package, tq_VERSION-1_ARCH.deb (also dpkg-deb)
#   make lint-man   checks doc/tq.1 with groff and mandoc
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE      ?= cmake
INSTALL    ?= install

VERSION := $(shell sed -n 's/^project.tq VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# Installation directories under their usual names; PREFIX is another name
# for prefix.  DESTDIR is put in front of every one of them.
PREFIX      ?= /usr/local
prefix      ?= $(PREFIX)
exec_prefix ?= $(prefix)
bindir      ?= $(exec_prefix)/bin
datarootdir ?= $(prefix)/share
mandir      ?= $(datarootdir)/man
man1dir     ?= $(mandir)/man1
docdir      ?= $(datarootdir)/doc/tq
bashcompdir ?= $(datarootdir)/bash-completion/completions

DOCS     := README.md NEWS LICENSE SECURITY.md $(wildcard doc/*.md)
# The example programs with their expected output, and the files they include.
EXAMPLE_DIRS := $(patsubst %/,%,$(wildcard examples/*/))
EXAMPLES     := $(filter-out $(EXAMPLE_DIRS),$(wildcard examples/* examples/*/*))

.PHONY: all tq check check-normal check-asan check-heavy demo install uninstall dist deb \
        lint-man bench fuzz clean

all: tq

# The program alone: the tests are configured only by `make check`.
$(BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

tq: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS)

check: check-normal check-asan

check-normal:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_TESTS=ON
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE=ON -DTQ_TESTS=ON
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 ctest --output-on-failure -j $(JOBS)

# Cases too heavy for every run (gigabytes of data); the normal build only.
check-heavy: tq
	python3 tests/run_e2e.py --tq $(BUILD)/tq tests/heavy

demo: tq
	@echo '--- examples/demo.tq ---'
	@cat examples/demo.tq
	@echo '--- tq examples/demo.tq ---'
	@$(BUILD)/tq examples/demo.tq

install: tq
	$(INSTALL) -d $(DESTDIR)$(bindir) $(DESTDIR)$(man1dir) $(DESTDIR)$(docdir) \
	    $(DESTDIR)$(bashcompdir)
	$(INSTALL) -m 755 $(BUILD)/tq $(DESTDIR)$(bindir)/tq
	$(INSTALL) -m 644 doc/tq.1 $(DESTDIR)$(man1dir)/tq.1
	$(INSTALL) -m 644 $(DOCS) $(DESTDIR)$(docdir)
	for f in $(EXAMPLES); do $(INSTALL) -D -m 644 $$f $(DESTDIR)$(docdir)/$$f || exit 1; done
	$(INSTALL) -m 644 completion/tq.bash $(DESTDIR)$(bashcompdir)/tq

# Removes the files one by one, and the two directories only when empty, so
# that a docdir shared with other packages is never swept.
uninstall:
	rm -f $(DESTDIR)$(bindir)/tq $(DESTDIR)$(man1dir)/tq.1 $(DESTDIR)$(bashcompdir)/tq
	rm -f $(addprefix $(DESTDIR)$(docdir)/,$(notdir $(DOCS)))
	rm -f $(addprefix $(DESTDIR)$(docdir)/,$(EXAMPLES))
	rmdir $(addprefix $(DESTDIR)$(docdir)/,$(EXAMPLE_DIRS)) $(DESTDIR)$(docdir)/examples \
	    $(DESTDIR)$(docdir) 2>/dev/null || true

DIST := tq-$(VERSION)
dist:
	@git rev-parse --git-dir >/dev/null 2>&1 \
	  || { echo "make dist packs the files git tracks: run it in a git checkout" >&2; exit 1; }
	rm -rf $(BUILD)/dist && mkdir -p $(BUILD)/dist/$(DIST)
	git ls-files -z | xargs -0 cp -P --parents -t $(BUILD)/dist/$(DIST)
	tar -C $(BUILD)/dist --sort=name --owner=0 --group=0 -czf $(DIST).tar.gz $(DIST)
	rm -rf $(BUILD)/dist
	@echo "wrote $(DIST).tar.gz"

deb: tq
	packaging/build_deb.sh $(BUILD) $(VERSION)

lint-man:
	groff -man -ww -z doc/tq.1
	mandoc -Tlint -W warning doc/tq.1

bench:
	$(CMAKE) -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_BENCH=ON -DTQ_TESTS=OFF
	$(CMAKE) --build $(BUILD)-bench -j $(JOBS)
	bench/run_bench.sh $(BUILD)-bench

FUZZ_SECONDS ?= 60
fuzz:
	CXX=clang++ $(CMAKE) -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_FUZZ=ON -DTQ_SANITIZE=ON -DTQ_TESTS=OFF
	$(CMAKE) --build $(BUILD)-fuzz -j $(JOBS)
	tests/fuzz/run_fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BUILD)-bench $(BUILD)-fuzz
