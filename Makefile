# make run   installs what is missing, builds and opens the program
# make test  the same set-up, then every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure frontend build run test bench tsan fuzz clean

all: build

deps:
	@scripts/install-deps

# After the web build, so that the embedded file list names the files of
# this bundle (its names change with its content).
configure: deps frontend
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The web interface: npm ci only when node_modules is missing or the lock file
# changed, then the Vite build into frontend/dist, which the C++ build embeds.
frontend/node_modules/.package-lock.json: frontend/package-lock.json
	cd frontend && npm ci --no-audit --no-fund

frontend: deps frontend/node_modules/.package-lock.json
	cd frontend && npm run build --silent -- --logLevel warn

build: configure frontend
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/marrowtide

# Every layer runs even when an earlier one fails; any failure fails the target.
test: build
	@status=0; \
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300 || status=1; \
	(cd frontend && npm test --silent) || status=1; \
	(cd frontend && MARROWTIDE_BINARY=$(abspath $(BUILD))/marrowtide MARROWTIDE_ARTIFACTS=$(abspath $(BUILD))/e2e npm run e2e --silent) || status=1; \
	$(MAKE) --no-print-directory tsan || status=1; \
	$(MAKE) --no-print-directory fuzz || status=1; \
	exit $$status

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMT_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)

# The tests labelled "tsan", built with the thread sanitizer in a folder of
# their own; only the test programs that hold such tests are built.
TSAN_TARGETS = mt_db_test
tsan: deps
	@cmake -S . -B $(BUILD)-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
		-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
	@cmake --build $(BUILD)-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	ctest --test-dir $(BUILD)-tsan -L tsan --output-on-failure

# Short runs (5 s each) of the binary parsers' fuzz targets, built by clang
# with libFuzzer in a folder of their own.
fuzz: deps
	@CC=clang-16 CXX=clang++-16 cmake -S . -B $(BUILD)-fuzz -G Ninja -DMT_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target analysis_fuzzers
	ctest --test-dir $(BUILD)-fuzz -L fuzz --output-on-failure

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-tsan $(BUILD)-fuzz
