# The README's two commands: `make run` builds and starts the program, `make test` builds and runs every test.
.PHONY: all deps host run test bench-engine clean

BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

all: host

deps:
	@tools/deps

host: deps
	@if [ -f host/CMakeLists.txt ]; then \
	  cmake -S host -B build/host -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null && \
	  cmake --build build/host -j $(JOBS); \
	fi

run: host
	build/host/veltrane-desktop

test: deps
	@tools/test-all

bench-engine: deps
	node bench/engine/run.js

clean:
	rm -rf build
