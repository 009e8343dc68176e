# The README's two commands: `make run` builds and starts the program, `make test` builds and runs
# every test. `make package` builds the Debian package.
.PHONY: all deps test-deps host run test package bench-engine clean

BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# The tests are built only for `make test`; warnings become errors only in the project's own
# test run (tools/test-all sets WERROR=ON), never in a user's or packager's build. Unset, both
# are off in a new build folder and stay as they were in an existing one, so that `make run`
# after `make test` does not rebuild everything.
TESTS ?=
WERROR ?=
configured := $(wildcard build/host/CMakeCache.txt)
setting = $(if $(1),-D$(2)=$(1),$(if $(configured),,-D$(2)=OFF))

all: host

deps:
	@tools/deps

test-deps:
	@tools/deps --test

host: deps
	@cmake -S host -B build/host -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  $(call setting,$(TESTS),BUILD_TESTING) \
	  $(call setting,$(WERROR),CMAKE_COMPILE_WARNING_AS_ERROR) >/dev/null && \
	cmake --build build/host -j $(JOBS)

run: host
	build/host/veltrane-desktop

test: test-deps
	@tools/test-all

package: deps
	@WERROR=$(or $(WERROR),OFF) JOBS=$(JOBS) tools/build-package

bench-engine: test-deps
	node bench/engine/run.js

clean:
	rm -rf build
