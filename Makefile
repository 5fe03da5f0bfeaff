# Front door: make (build), make run, make test, make install.
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
JOBS ?= 2
PREFIX ?= /usr/local
ARGS ?=
# Tests too slow for the sanitizer build (deep perft counts) carry "Deep"
# in their names; the release build runs them.
ASAN_EXCLUDE ?= Deep

.PHONY: all build run test test-release test-asan soak fuzz install clean

all: build

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/murtlex $(ARGS)

test: test-release test-asan

test-release: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMURTLEX_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS) -E '$(ASAN_EXCLUDE)'

# Long checks kept out of the default run: refereed games, long self-play
# under the sanitizers and valgrind, an xboard match; and libFuzzer runs.
soak:
	BUILD_DIR=$(BUILD_DIR) ASAN_DIR=$(ASAN_DIR) bash tools/soak.sh

fuzz:
	bash tools/fuzz.sh

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR)
