# Front door: `make run` and `make test` install what is missing, build, and run under a private Wine prefix.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= resources/Sample.QRX

CMAKE_FLAGS = -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps build run test bench soak clean

all: build

deps:
	@bash cmake/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash cmake/run.sh $(BUILD) "$(FILE)"

test: build
	@bash cmake/wine-session.sh --fresh $(BUILD)/wineprefix-test -- \
	  ctest --test-dir $(BUILD) --output-on-failure --timeout 900

clean:
	rm -rf $(BUILD)
