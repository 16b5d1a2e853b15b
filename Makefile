# The two commands of the README:
#   make test   installs what is missing, builds everything and runs every test
#   make run    installs what is missing, builds everything and starts the standalone program
# Also: make test SAN=1 (AddressSanitizer + UndefinedBehaviorSanitizer), make test TSAN=1 (ThreadSanitizer),
# make bench, make fuzz. The two checking builds build and run only the tests their sanitizer can find faults
# in (tests/CMakeLists.txt says which). make install copies the VST3 bundle into ~/.vst3.

SAN ?= 0
TSAN ?= 0

# Let ccache share results between checkouts in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
# Three builds (plain, ASan+UBSan, TSan) with debug info do not fit ccache's default 5 GB.
export CCACHE_MAXSIZE ?= 16G
# Test scripts import modules of the source tree: their byte code would land there and change the checkout.
export PYTHONDONTWRITEBYTECODE := 1
JOBS ?= $(shell nproc)
# The tests of make test spend most of their time waiting (for a window, a JACK or X server, a program they
# started), so twice as many as JOBS run at once, up to four more than JOBS; a checking pass runs a process per
# test program, which computes under its sanitizer, JOBS at a time.
ifeq ($(SAN)$(TSAN),00)
  TEST_JOBS ?= $(shell j=$(JOBS); echo $$(( j * 2 < j + 4 ? j * 2 : j + 4 )))
else
  TEST_JOBS ?= $(JOBS)
endif
# Seconds a test may take before it counts as hung (scripts/run-tests): a plain test case, or a whole test
# program under its sanitizer in a checking pass.
ifeq ($(SAN)$(TSAN),00)
  TEST_TIMEOUT ?= 600
else
  TEST_TIMEOUT ?= 1500
endif
FUZZ_SECONDS ?= 60

ifeq ($(SAN)$(TSAN),11)
  $(error SAN=1 and TSAN=1 are two separate builds: run them one after the other)
endif
# The two checking builds compile with clang: under AddressSanitizer in under half of g++'s time (a test batch
# in two thirds of its memory), under ThreadSanitizer in a sixth less. The plain build, which ships, stays g++.
ifeq ($(SAN),1)
  BUILD_DIR ?= build-san
  CMAKE_FLAGS += -DVQ_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  BUILD_TARGET := --target vq_tests
else ifeq ($(TSAN),1)
  BUILD_DIR ?= build-tsan
  CMAKE_FLAGS += -DVQ_TSAN=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  BUILD_TARGET := --target vq_tests
else
  BUILD_DIR ?= build
  BUILD_TARGET :=
endif

# intercept_tls_get_addr=0: clang 14's runtime misreads some dynamic TLS blocks (of libraries loaded with dlopen,
# as a host's plug-ins are) as glibc's old layout, and its leak check at exit then crashes in its tracer
# (tests/sanitizers/leak-check-tracer-and-dynamic-tls shows it without our code).
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0 \
           UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
           TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan-suppressions.txt

.PHONY: all bootstrap configure build test run bench bench-busy fuzz fuzz-long fuzz-build format format-check clean install docs-images ci-time

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@$(SAN_ENV) cmake --build $(BUILD_DIR) -j $(JOBS) $(BUILD_TARGET)

# Every test runs once; a failed test against a real peer (label "peer": a JACK server, an X server and its
# tools, Ardour, a local HTTP server) runs once more before the run counts it failed, since a loaded machine can
# make a peer miss its moment. Any other failure counts at once. The run ends with the list of every first
# failure, so that flakiness shows in the log (scripts/run-tests).
test: build
	@cd $(BUILD_DIR) && $(SAN_ENV) VQ_TEST_TIMEOUT=$(TEST_TIMEOUT) $(CURDIR)/scripts/run-tests $(TEST_JOBS)

run: build
	@if [ -x $(BUILD_DIR)/standalone/Velquor_x64 ]; then \
	   exec $(BUILD_DIR)/standalone/Velquor_x64; \
	 else \
	   echo "Everything that exists is built, but the standalone program is not there yet."; \
	   echo "Run 'make test' to build and run the tests."; \
	   exit 1; \
	 fi

# Copies the VST3 bundle, with the default data and the libraries it carries, into the user's VST3 folder
# (VST3_DIR), where Linux hosts look for plug-ins.
VST3_DIR ?= $(HOME)/.vst3

# An optimised build's module loses its debug information on the way (the build's own copy keeps it).
install: build
	@type=$$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$(BUILD_DIR)/CMakeCache.txt"); \
	 if [ "$$type" = Debug ]; then strip=; else strip=--strip-debug; fi; \
	 scripts/install-vst3 $$strip "$(BUILD_DIR)/Velquor 6.vst3" "$(VST3_DIR)"

# Renders the README's pictures (docs/images) headless, as the tests that check them draw them: the first
# start's window (the window tour's twin, under a virtual X server) and the newcomer's road.
docs-images: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target editor_songview_tests standalone_tests
	@cd $(BUILD_DIR) && VQ_UPDATE_DOCS_IMAGES=1 ctest --output-on-failure \
	   -R '^(NewcomerRoad\.FirstSongStepsMatchTheDocumentationPictures|WindowTour\.TheCompositionPageShowsWhatTheProgramDrawsAtEveryStep)$$'

# The benchmarks read the checkout's data (chord library, models) through VQ_SOURCE_DIR; one that cannot find
# its data fails the run. Then the start-up of the optimised standalone program, launch to ready under a
# virtual X server (bench/startup-time.py), and its peak memory with an empty song and with a long one beside
# fluidsynth's (bench/empty-memory.py, bench/song-memory.py).
bench: bootstrap
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON -DVQ_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@VQ_SOURCE_DIR=$(CURDIR) build-bench/bench/velquor_bench
	@bench/startup-time.py build-bench/standalone/Velquor_x64
	@bench/empty-memory.py build-bench/standalone/Velquor_x64
	@bench/song-memory.py build-bench/standalone/Velquor_x64 build-bench/bench/velquor_bench

# The hub's 64-frame block beside FluidSynth alone on a busy machine (BM_HubBlockBesideFluidSynth), under a
# fixed load: a from-scratch build of a clone on BUSY_LOAD_CORES with BUSY_LOAD_JOBS jobs, ccache off
# (bench/busy-build-load), the benchmark on BUSY_BENCH_CORES, BUSY_RUNS runs of each synthesiser count in a
# shuffled order; then the table of its figures beside FluidSynth's (bench/busy-block-table.py).
BUSY_LOAD_CORES ?= 2-9
BUSY_LOAD_JOBS ?= 8
BUSY_BENCH_CORES ?= 10-13
BUSY_RUNS ?= 5

bench-busy: bootstrap
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON -DVQ_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target velquor_bench
	@VQ_LOAD_CORES=$(BUSY_LOAD_CORES) VQ_LOAD_JOBS=$(BUSY_LOAD_JOBS) VQ_BENCH_CORES=$(BUSY_BENCH_CORES) \
	   VQ_SOURCE_DIR=$(CURDIR) bench/busy-build-load build-bench/bench/velquor_bench \
	   --benchmark_filter=BM_HubBlockBesideFluidSynth --benchmark_repetitions=$(BUSY_RUNS) \
	   --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
	   --benchmark_out=build-bench/busy-block.json --benchmark_out_format=json
	@bench/busy-block-table.py build-bench/busy-block.json

# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan; nothing else of the project), then every one (or those
# named in FUZZ_TARGETS) runs for FUZZ_SECONDS on its own corpus folder (kept out of git), starting from its seeds
# and reproducers, JOBS targets at a time (scripts/run-fuzz); .ci/run runs each for 3 s from a build at
# FUZZ_OPT=-O0. The first sanitizer report stops the run and leaves the input as crash-* in build-fuzz/.
FUZZ_TARGETS ?=
FUZZ_OPT ?= -O1
FUZZ_ENV := ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1

fuzz: fuzz-build
	@$(FUZZ_ENV) scripts/run-fuzz $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGETS)

# The campaign that finds what a minute cannot: every target (or those of FUZZ_TARGETS) for FUZZ_LONG_SECONDS,
# FUZZ_LONG_JOBS at a time, each going on from the corpus its earlier runs left in build-fuzz/corpus/<name>,
# first cut down to the inputs that add coverage.
# An input that runs longer than FUZZ_LONG_TIMEOUT seconds or takes more than FUZZ_LONG_RSS_MB counts as a
# find. A find does not stop the other targets: every one runs its time, and the run fails at the end with each
# target that found something. It ends with each target's executions, speed and coverage (also in
# build-fuzz/corpus/summary.txt).
FUZZ_LONG_SECONDS ?= 600
FUZZ_LONG_JOBS ?= 4
FUZZ_LONG_TIMEOUT ?= 30
FUZZ_LONG_RSS_MB ?= 2048
fuzz-long: fuzz-build
	@$(FUZZ_ENV) VQ_FUZZ_KEEP_GOING=1 VQ_FUZZ_MINIMISE=1 VQ_FUZZ_FLAGS="-timeout=$(FUZZ_LONG_TIMEOUT) -rss_limit_mb=$(FUZZ_LONG_RSS_MB)" \
	   scripts/run-fuzz $(FUZZ_LONG_SECONDS) $(FUZZ_LONG_JOBS) $(FUZZ_TARGETS)

# The fuzz build alone (.ci/run starts it at idle priority beside the checking passes): every target, or only
# those of FUZZ_TARGETS.
fuzz-build: bootstrap
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVQ_FUZZ=ON -DVQ_TESTS=OFF -DVQ_FUZZ_OPT=$(FUZZ_OPT) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(or $(FUZZ_TARGETS),vq_fuzz_targets)

# Times every stage of .ci/run as CI's smallest machine runs it: a fresh clone of this checkout's commit in
# CI_TIME_DIR, on the two cores CI_CORES, with ccache off (scripts/ci-time; the total should stay under 75 min).
CI_CORES ?= 0,1
CI_TIME_DIR ?= /tmp/vq-ci-time

ci-time:
	@scripts/ci-time $(CI_CORES) $(CI_TIME_DIR)

# Formats every C and C++ source with the checked-in .clang-format; format-check only lists what differs.
format:
	@scripts/format

format-check:
	@scripts/format --check

clean:
	rm -rf build build-san build-tsan build-bench build-fuzz
