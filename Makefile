# Korvane: build, run, test and benchmark from one place.
#   make run      install what building and running lack, build and start Korvane
#   make package  the same for packaging, then make the .deb and the archive
#   make test     install what is missing (test tools too), build and run every test
#   make bench    run the benchmarks
BUILD   ?= build
JOBS    ?= $(shell n=$$(nproc); echo $$(( n > 2 ? n : 2 )))
CMAKE_TYPE ?= RelWithDebInfo

.PHONY: all deps deps-run deps-package build ui assets native engine runtime run test bench fuzz package clean server run-server

all: build

# What each goal needs installed (tools/install-deps.sh): run < package < test.
deps:
	./tools/install-deps.sh test
deps-run:
	./tools/install-deps.sh run
deps-package:
	./tools/install-deps.sh package

ui:
	npm run build:ui

assets: ui
	node tools/gen-assets.mjs $(BUILD)/ui-dist $(BUILD)/generated

native: assets
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The engine runtime beside the executable: a link to the system's Node.js and
# the engine folder (launchers, compiled sources, modules), as an installation
# lays them out. The engine's TypeScript is compiled (and type-checked) first.
engine:
	cd sidecar && rm -rf dist && ./node_modules/.bin/tsc -p tsconfig.json

runtime: engine
	mkdir -p $(BUILD)/sidecar-runtime
	ln -sfn "$$(command -v node)" $(BUILD)/node
	rm -rf $(BUILD)/sidecar-runtime/sidecar
	mkdir -p $(BUILD)/sidecar-runtime/sidecar
	cp -a sidecar/host.cjs sidecar/mcp-shim.cjs sidecar/package.json sidecar/dist sidecar/node_modules \
	  $(BUILD)/sidecar-runtime/sidecar/

build: native runtime

# The sync server (server/): a CMake project of its own in $(BUILD)/server, so
# that building the app never needs PostgreSQL or the HTTP library.
server:
	cmake -S server -B $(BUILD)/server -DCMAKE_BUILD_TYPE=$(CMAKE_TYPE) -DKORVANE_BENCH_DIR=$(abspath $(BUILD))/bench >/dev/null
	cmake --build $(BUILD)/server -j $(JOBS)

# A sync server on a throwaway PostgreSQL (or on DATABASE_URL when set).
run-server: deps server
	KORVANE_BUILD_DIR=$(BUILD) ./tools/run-server.sh

run: deps-run build
	./tools/run.sh $(BUILD)/korvane

test: deps build server
	./tools/test-all.sh $(BUILD)

bench: deps build server
	./tools/bench-all.sh $(BUILD)

# Installable forms into $(BUILD)/dist: Debian package, user-local archive,
# its signature and the update manifest (tools/package/package.sh).
package: deps-package build
	./tools/package/package.sh $(BUILD)

fuzz: deps
	KORVANE_BUILD_DIR=$(BUILD) ./tools/fuzz-media.sh 300

clean:
	rm -rf $(BUILD)
