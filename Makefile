# The two set-up commands: `make demo` and `make test`. Everything else wraps CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test bench clean

all: build

deps:
	@bash tools/install-deps.sh

build: deps
	cmake --preset linux
	cmake --build --preset linux -j $(JOBS)

demo: build
	./build/linux/tools/varnel/varnel shell examples/demo.zt

test: build
	ctest --preset linux -j $(JOBS)

bench: build
	@echo "no benchmarks yet"

clean:
	rm -rf build
