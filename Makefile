# Front door: `make run` and `make test` install what is missing, build, and run under a private Wine prefix.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
FILE ?= resources/Sample.QRX

CMAKE_FLAGS = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release

MAKEFLAGS += --no-print-directory

.PHONY: all deps build run screenshot test test-repeat package bench bench-large soak format format-check graph clean

all: build

deps:
	@bash cmake/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash cmake/run.sh $(BUILD) "$(FILE)"

# The README's picture: the program on a private Xvfb, whatever display the caller has, showing the document from
# a folder deep enough that the window has to shorten its path.
SHOT_FOLDER = $(BUILD)/wineprefix/drive_c/users/Public/Documents/Quarterly reports/Drafts kept for later review/Kelvane
screenshot: build
	@mkdir -p "$(SHOT_FOLDER)" && cp "$(FILE)" "$(SHOT_FOLDER)/"
	@env -u DISPLAY bash cmake/run.sh $(BUILD) "$(SHOT_FOLDER)/$(notdir $(FILE))"
	@mkdir -p docs && cp $(BUILD)/kelvane-screenshot.png docs/screenshot.png && echo "Saved docs/screenshot.png"

# Every entry that runs Windows programs makes its own Wine session, copied from the template (tests/CMakeLists.txt);
# the instance tests run as shards. Three entries per core: they mostly wait on Wine (measured on two cores: 30-50%
# busy with one entry per core, 97% with three, and CTest took 224 s instead of 428 s).
TEST_JOBS ?= $(shell echo $$((3 * $(JOBS))))
test: build
	@bash cmake/wine-template.sh $(BUILD)/wineprefix-template
	@ctest --test-dir $(BUILD) -j $(TEST_JOBS) --output-on-failure --timeout 900

# The flake finder: the whole suite RUNS times, with every core busy (LOAD=1, stress-ng) and pinned to some cores
# (CORES=0,1); prints each case that failed and how often, with each run's load.
RUNS ?= 10
test-repeat: build
	@bash cmake/test-repeat.sh --runs $(RUNS) $(if $(filter 1,$(LOAD)),--load) $(if $(CORES),--cores $(CORES)) \
	  $(if $(filter command line,$(origin JOBS) $(origin TEST_JOBS)),--jobs $(TEST_JOBS)) $(BUILD)

# What a Windows user gets, in $(BUILD)/packages: the portable ZIP (CPack), the two MSIs (wixl) and their winget
# manifest, made by the package step (packaging/Package.cmake) only when all of it works. Signed when given a
# certificate: make package SIGN_PKCS12=cert.p12 SIGN_PASSWORD_FILE=password.txt [SIGN_TIMESTAMP_URL=http://...]
# (kept in the build's cache for later packages, read by nothing else; SIGN_PKCS12= unsigns again). Each value
# goes to CMake as one word, spaces and all (so no $(abspath), which splits at them); a relative path is taken from
# here.
sign_quote = '$(subst ','\'',$(1))'
sign_path = $(if $(1),$(if $(filter /%,$(firstword $(1))),$(1),$(CURDIR)/$(1)))
sign_setting = $(if $(filter command line environment,$(origin $(1))),$(call sign_quote,-D$(2)=$(3)))
SIGN_SETTINGS = $(call sign_setting,SIGN_PKCS12,KELVANE_SIGN_PKCS12:FILEPATH,$(call sign_path,$(SIGN_PKCS12))) \
  $(call sign_setting,SIGN_PASSWORD_FILE,KELVANE_SIGN_PASSWORD_FILE:FILEPATH,$(call sign_path,$(SIGN_PASSWORD_FILE))) \
  $(call sign_setting,SIGN_TIMESTAMP_URL,KELVANE_SIGN_TIMESTAMP_URL:STRING,$(SIGN_TIMESTAMP_URL))
package: deps
	@mkdir -p $(BUILD) && cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(SIGN_SETTINGS) >$(BUILD)/configure.log || \
	  { cat $(BUILD)/configure.log; exit 1; }
	@cmake --build $(BUILD) -j $(JOBS) --target Kelvane >$(BUILD)/package.log 2>&1 || { cat $(BUILD)/package.log; exit 1; }
	@cmake --build $(BUILD) --target kelvane_package >$(BUILD)/package.log 2>&1 || \
	  { grep -h -o 'make package: .*' $(BUILD)/package.log || cat $(BUILD)/package.log; exit 1; }
	@sed -n 's/^-- \(signed: .*\|unsigned: .*\|addresses: .*\)/\1/p' $(BUILD)/package.log
	@ls -1 $(BUILD)/packages/Kelvane-*.zip $(BUILD)/packages/Kelvane-*.msi
	@find $(BUILD)/packages/winget -name '*.yaml' | sort

# Benchmarks print figures and never fail the build; they run after the same set-up as the tests and write
# their figures to $(BUILD)/bench.json.
bench: build
	@bash cmake/wine-session.sh --fresh $(BUILD)/wineprefix-bench -- \
	  wine $(BUILD)/bin/kelvane_bench.exe

# The largest file a first instance opens, with and without the large-address-aware flag, in Wine's 64-bit prefix
# (32-bit programs there run as under 64-bit Windows). Writes documents of a gigabyte and more, removed at the end.
bench-large: build
	@bash cmake/wine-session.sh --fresh --arch win64 $(BUILD)/wineprefix-bench64 -- \
	  wine $(BUILD)/bin/kelvane_bench.exe --large-files

# The reliability suite with its large counts.
soak: build
	@KELVANE_SOAK=1 bash cmake/wine-session.sh --fresh $(BUILD)/wineprefix-soak -- \
	  wine $(BUILD)/bin/reliability_tests.exe

# The C++ sources through clang-format (.clang-format); format-check changes nothing and fails on a difference.
CLANG_FORMAT ?= clang-format
FORMAT_SOURCES = find common document instance launch mainwindow platform registry tests bench -name '*.cpp' -o -name '*.h'

format: deps
	@$(FORMAT_SOURCES) | xargs $(CLANG_FORMAT) -i

format-check: deps
	@$(FORMAT_SOURCES) | xargs $(CLANG_FORMAT) --dry-run --Werror

# The product's target graph as docs/layout.md shows it: what Kelvane.exe links, walked down from it, one line a
# target. The whole graph, tests and bench included, lands in $(BUILD)/targets.dot (render with Graphviz's dot).
graph: build
	@cp cmake/CMakeGraphVizOptions.cmake $(BUILD)/ && cmake --graphviz=$(BUILD)/targets.dot $(BUILD) >/dev/null
	@grep -- '->' $(BUILD)/targets.dot | grep -v legend | sed 's/.*\/\/ //' | awk '\
	  { to[$$1] = to[$$1] (to[$$1] == "" ? "" : ", ") $$3 } \
	  END { q[1] = "Kelvane"; n = 1; \
	    for (i = 1; i <= n; i++) { k = q[i]; if (!(k in to) || (k in seen)) continue; seen[k] = 1; \
	      printf "%-18s -> %s\n", (k == "Kelvane" ? "Kelvane.exe" : k), to[k]; \
	      m = split(to[k], d, ", "); for (j = 1; j <= m; j++) q[++n] = d[j] } }'

clean:
	rm -rf $(BUILD)
