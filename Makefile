# Front door. On a fresh machine `make run` and `make test` are the only
# set-up: each first makes sure that what it needs is installed.
#   make / make build   build murtlex and murtlex-tool (release, into build/)
#   make run            build them and start the engine; options in ARGS="-i"
#   make test           install the test dependencies, build everything and
#                       run every test, then the unit tests again under the
#                       sanitizers, and check the formatting
#   make test-tsan      the sessions' tests against the engine built with
#                       ThreadSanitizer (into build-tsan/)
#   make install        install the engine and its manual page under PREFIX
#   make windows        cross-compile murtlex.exe and murtlex-tool.exe for
#                       64-bit Windows (into build-windows/)
#   make test-windows   build both systems' executables and run the Windows
#                       ones under Wine against the Linux ones
#   make dist           a release archive for each system (into dist/)
#   make deb            the Debian package murtlex_VERSION_ARCH.deb, checked
#                       by lintian
#   make test-deb       install it (as root), play with it in both protocols
#                       and in xboard, and purge it again
BUILD_DIR ?= build
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
WINDOWS_DIR ?= build-windows
CLANG_DIR ?= build-clang
DIST_DIR ?= dist
JOBS ?= 2
# Most tests wait (on the engine's two-second pause, on games against
# fairymax, on pipes), so more of them run at once than there are cores.
TEST_JOBS ?= 4
PREFIX ?= /usr/local
ARGS ?=
# Tests too slow for the sanitizer build (deep perft counts) carry "Deep"
# in their names; the release build runs them.
ASAN_EXCLUDE ?= Deep
# Debian installs fairymax and stockfish, which the game tests play, here.
export PATH := $(PATH):/usr/games

ENGINE_TARGETS = --target murtlex murtlex-tool

.PHONY: all build build-tools deps run test test-release test-asan test-tsan check-format soak fuzz install clean \
	windows test-windows dist deb test-deb

all: build

# cmake and g++, installed when missing (as root) or named in one command.
build-tools:
	@bash scripts/install-deps.sh --build-only

# Everything the tests need; quick when all is present.
deps:
	@bash scripts/install-deps.sh

build: build-tools
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_DIR) -j $(JOBS) $(ENGINE_TARGETS)

run: build
	./$(BUILD_DIR)/murtlex $(ARGS)

# The release tests run while the sanitizer build compiles (tools/test.sh).
TEST_SETTINGS = BUILD_DIR=$(BUILD_DIR) JOBS=$(JOBS) TEST_JOBS=$(TEST_JOBS) \
	ASAN_EXCLUDE='$(ASAN_EXCLUDE)'
test: deps
	$(TEST_SETTINGS) bash tools/test.sh

# The tests against the release engine alone, or against the sanitized
# one; warnings are errors wherever the tests build.
test-release:
	$(TEST_SETTINGS) bash tools/test.sh release

test-asan:
	$(TEST_SETTINGS) bash tools/test.sh asan

# The sessions' tests against the engine built with ThreadSanitizer, in
# $(TSAN_DIR); make soak runs them too.
test-tsan: deps
	TSAN_DIR=$(TSAN_DIR) JOBS=$(JOBS) bash tools/tsan.sh

check-format:
	bash tools/check-format.sh

# Long checks kept out of the default run: refereed games, long self-play
# under the sanitizers and valgrind, an xboard match, the perft counts
# against chess.js, the sessions under ThreadSanitizer; and libFuzzer runs.
# Also the Windows executables under Wine, and the engine and its unit
# tests built with clang and libc++.
soak:
	@bash scripts/install-deps.sh --soak
	BUILD_DIR=$(BUILD_DIR) ASAN_DIR=$(ASAN_DIR) TSAN_DIR=$(TSAN_DIR) WINDOWS_DIR=$(WINDOWS_DIR) CLANG_DIR=$(CLANG_DIR) \
		bash tools/soak.sh

fuzz: deps
	bash tools/fuzz.sh

# Statically linked with MinGW-w64's C++ and thread libraries: no DLL to
# ship beside the executables.
windows:
	@bash scripts/install-deps.sh --build-only --windows
	cmake -S . -B $(WINDOWS_DIR) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=Release -DMURTLEX_TESTS=OFF -DMURTLEX_WERROR=ON
	cmake --build $(WINDOWS_DIR) -j $(JOBS) $(ENGINE_TARGETS)

# Wine's tests need the test dependencies (the match runner, fairymax) too.
# WINE_TEST_ARGS=-q runs the quick part, without games (CI).
WINE_TEST_ARGS ?=
test-windows:
	@bash scripts/install-deps.sh --wine
	$(MAKE) --no-print-directory build windows
	BUILD_DIR=$(BUILD_DIR) WINDOWS_DIR=$(WINDOWS_DIR) bash tools/wine-test.sh $(WINE_TEST_ARGS)

dist:
	@bash scripts/install-deps.sh --build-only --dist
	$(MAKE) --no-print-directory windows
	WINDOWS_DIR=$(WINDOWS_DIR) DIST_DIR=$(DIST_DIR) bash tools/dist.sh

# The engine with Debian's build flags in build-deb/, staged and packed by
# dpkg-deb into the top folder (tools/deb.sh).
deb:
	@bash scripts/install-deps.sh --build-only --deb
	JOBS=$(JOBS) bash tools/deb.sh

# Installs the package with apt-get, so as root (CI is).
test-deb: deb
	bash tools/test-deb.sh

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(WINDOWS_DIR) $(CLANG_DIR) $(DIST_DIR) build-dist build-deb murtlex_*.deb
