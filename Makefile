# Thin front end over CMake.  `make` builds build/tq; `make check` runs every
# test, in the normal and in the sanitizer build.
BUILD      ?= build
ASAN_BUILD ?= build-asan
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE      ?= cmake

.PHONY: all tq configure check check-normal check-asan demo install bench fuzz faults coverage clean

all: tq

$(BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

tq: $(BUILD)/CMakeCache.txt
	$(CMAKE) --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/CMakeCache.txt:
	$(CMAKE) -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTQ_SANITIZE=ON

check: check-normal check-asan

check-normal: tq
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan: $(ASAN_BUILD)/CMakeCache.txt
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 ctest --output-on-failure -j $(JOBS)

demo: tq
	@echo '--- examples/demo.tq ---'
	@cat examples/demo.tq
	@echo '--- tq examples/demo.tq ---'
	@$(BUILD)/tq examples/demo.tq

install: tq
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 755 $(BUILD)/tq $(DESTDIR)$(PREFIX)/bin/tq

bench:
	$(CMAKE) -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_BENCH=ON -DTQ_TESTS=OFF
	$(CMAKE) --build $(BUILD)-bench -j $(JOBS)
	bench/run_bench.sh $(BUILD)-bench

FUZZ_SECONDS ?= 60
fuzz:
	CXX=clang++ $(CMAKE) -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_FUZZ=ON -DTQ_SANITIZE=ON -DTQ_TESTS=OFF
	$(CMAKE) --build $(BUILD)-fuzz -j $(JOBS)
	tests/fuzz/run_fuzz.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

# Fault injection over a representative set of end-to-end cases, in the
# sanitizer build (tests/faults/run_faults.py --help tells the options).
FAULT_OPTIONS ?=
faults: $(ASAN_BUILD)/CMakeCache.txt
	$(CMAKE) --build $(ASAN_BUILD) -j $(JOBS)
	python3 tests/faults/run_faults.py --tq $(ASAN_BUILD)/tq -j $(JOBS) $(FAULT_OPTIONS)

# Line and branch coverage of every test, report in build-coverage/report.
COVERAGE_BUILD ?= $(BUILD)-coverage
coverage:
	$(CMAKE) -S . -B $(COVERAGE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTQ_COVERAGE=ON
	$(CMAKE) --build $(COVERAGE_BUILD) -j $(JOBS)
	tests/coverage/run_coverage.sh $(COVERAGE_BUILD) $(COVERAGE_BUILD)/report $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BUILD)-bench $(BUILD)-fuzz $(COVERAGE_BUILD)
