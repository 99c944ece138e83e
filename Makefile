# The two commands a newcomer types: `make run` and `make test`.
BUILD      ?= build
RELEASE    ?= build-release
TSAN       ?= build-tsan
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all deps configure build run test bench tsan clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=address

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

FRAMES_DIR ?= $(BUILD)/frames

run: build
	ASAN_OPTIONS=detect_leaks=0 $(BUILD)/kelvo-player -frames 6 -png-every 2 -png-dir $(FRAMES_DIR)
	@echo "PNG frames: $(abspath $(FRAMES_DIR))"

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 300

bench: deps
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DKELVO_SANITIZE=none
	cmake --build $(RELEASE) -j $(JOBS) --target kelvo-bench
	$(RELEASE)/kelvo-bench

tsan: deps
	cmake -S . -B $(TSAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKELVO_SANITIZE=thread
	cmake --build $(TSAN) -j $(JOBS)
	# Mesa's software rasteriser is not instrumented: its own worker threads would show as races.
	cd $(TSAN) && LP_NUM_THREADS=0 TSAN_OPTIONS="suppressions=$(CURDIR)/cmake/tsan-suppressions.txt" ctest -j $(JOBS) --output-on-failure --timeout 300

clean:
	rm -rf $(BUILD) $(RELEASE) $(TSAN)
