# The two commands of the README. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test test-sanitized run bench fuzz clean

deps:
	./scripts/install-deps

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The second CI stage: the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding fails the test that meets it.
test-sanitized: deps
	./scripts/test-sanitized

# libFuzzer targets (clang): FUZZ_SECONDS per target, see scripts/fuzz.
FUZZ_SECONDS ?= 60
fuzz: deps
	./scripts/install-fuzz-deps
	./scripts/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

run: build
	./scripts/run

bench: build
	$(BUILD_DIR)/bin/trevoglyn-bench

clean:
	rm -rf $(BUILD_DIR) build-asan build-fuzz
