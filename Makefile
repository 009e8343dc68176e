# The README's two commands: `make run` builds and starts the program, `make test` builds and runs
# every test. `make package` builds the Debian package.
.PHONY: all deps test-deps host run test package bench-engine clean

BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# The tests are built only for `make test`; warnings become errors only in the project's own
# test run (tools/test-all sets WERROR=ON), never in a user's or packager's build.
TESTS ?= OFF
WERROR ?= OFF

all: host

deps:
	@tools/deps

test-deps:
	@tools/deps --test

host: deps
	@cmake -S host -B build/host -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=$(TESTS) \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) >/dev/null && \
	cmake --build build/host -j $(JOBS)

run: host
	build/host/veltrane-desktop

test: test-deps
	@tools/test-all

package: deps
	@WERROR=$(WERROR) JOBS=$(JOBS) tools/build-package

bench-engine: test-deps
	node bench/engine/run.js

clean:
	rm -rf build
