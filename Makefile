# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench test-asan clean

deps:
	./scripts/install-deps

# Our own builds keep warnings as errors; a plain cmake build does not. The build
# folder is configured once: ninja runs cmake again by itself when a CMakeLists.txt
# changes. Editors find the compile commands at the root.
configure: deps $(BUILD)/build.ninja
	ln -sfn $(BUILD)/compile_commands.json compile_commands.json

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_WARNINGS_AS_ERRORS=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests and tools are built by `make test`.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target zelk
	./scripts/run-app $(BUILD)/src/main/zelk

test: build
	JOBS=$(JOBS) ./scripts/run-tests $(BUILD)

bench: build
	cmake --build $(BUILD) --target benches -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer. Leaks that
# live inside system libraries are suppressed (tests/sanitizers/lsan.supp) so that
# a leak of our own stands out. Not part of CI.
SANITIZE = -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_WARNINGS_AS_ERRORS=ON \
	  "-DCMAKE_C_FLAGS=$(SANITIZE)" "-DCMAKE_CXX_FLAGS=$(SANITIZE)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE)" "-DCMAKE_SHARED_LINKER_FLAGS=$(SANITIZE)"
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ./scripts/run-tests $(ASAN_BUILD)

clean:
	rm -rf $(BUILD)
