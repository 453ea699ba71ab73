# `make run` and `make test` do all set-up on a fresh machine; `make build` only builds.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run fuzz format clean

deps:
	./scripts/install-deps.sh

configure:
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo; \
	fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps
	$(MAKE) build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Starts the desktop application on the current display.
run: deps
	$(MAKE) build
	exec $(BUILD_DIR)/bin/Tolvo

# The libFuzzer targets, built with clang in build-fuzz/, FUZZ_SECONDS each (see README).
FUZZ_SECONDS ?= 600
fuzz: deps
	./scripts/run-fuzzers.sh $(FUZZ_SECONDS)

# Rewrites every tracked C++ source in the layout .clang-format gives (CI checks it).
format: deps
	./scripts/check-format.sh --fix

clean:
	rm -rf $(BUILD_DIR)
