# Set-up and everyday commands; see README.md.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build install test bench fuzz demo browser clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build build/release -j $(JOBS)

# The program and its shared data under PREFIX (bin/pellucin and
# share/corvane-pellucin), so that it runs from anywhere.
PREFIX ?= $(HOME)/.local
install: build
	cmake --install build/release --prefix "$(PREFIX)"

demo: build
	scripts/demo.sh build/release

# The desktop browser, opened on the built-in demo web.
browser: build
	build/release/hosts/gtk/pellucin-browser --demo

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# threading tests again under ThreadSanitizer.
test: deps
	cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DPELLUCIN_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DPELLUCIN_SANITIZE=thread -DPELLUCIN_THREAD_TESTS_ONLY=ON $(CMAKE_FLAGS)
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp" ctest --output-on-failure -L threads

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DPELLUCIN_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS)
	scripts/run-benchmarks.sh build/bench

FUZZ_SECONDS ?= 60
fuzz:
	@scripts/install-deps.sh fuzz
	CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLUCIN_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build/fuzz -j $(JOBS)
	scripts/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
