# Orbivane: `make run` opens the window, `make test` runs the whole suite. Both first
# install whatever is missing from Debian's packages (with sudo when not root).

# What the program needs: the compiler and build tools, the library it links (SDL2; its
# window font is compiled in), Mesa's EGL for a Wayland session (SDL loads it at run time),
# the few headers that configuring the tree asks for (GoogleTest, Google Benchmark, stb,
# FreeType for orbivane-fontdump and the glyph table's test, libwayland-client for the
# Wayland tests' pointer), and python3-markdown, which makes the guide's HTML.
PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libfreetype-dev \
            libgtest-dev libgmock-dev libbenchmark-dev libstb-dev \
            libwayland-dev libegl-mesa0 libgl1-mesa-dri python3-markdown
# What the tests need beside it: the X server and its tools for the real window, the
# window manager, the locales of the read-out tests, and "MS Sans Serif" (fonts-wine), which
# the glyph table's test rasterises and compares with the table.
TEST_PACKAGES := locales xvfb xdotool x11-apps x11-utils procps imagemagick openbox fonts-wine
# The Windows programs: cross-built with mingw-w64 (posix threads), tested under wine;
# Xvfb and the X tools for their real-window test come with TEST_PACKAGES.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix wine64 wine icoutils zip unzip
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# The build and the tests use the machine's cores: 2 stay 2, 8 use 8.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Warnings are errors on CI only.
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps deps-test deps-font deps-windows build windows run test test-release test-asan test-tsan test-windows bench clean

all: build

# After a test script in a recipe: its status 0 passes; 77, a skip (the script has printed a
# SKIP line naming the package or program that is missing), fails, since every target first
# installs what its tests need. The release build's CTest tests fail instead of skipping in
# the same way (ORBIVANE_TESTS_SKIP=OFF).
no-skip = s=$$?; [ $$s != 77 ] || echo "FAIL: a test was skipped: what its SKIP line names is missing" >&2; [ $$s = 0 ]

# $(call install-missing,PACKAGE...): installs those not yet installed.
define install-missing
@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing from Debian:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq \
	    -o DPkg::Lock::Timeout=600 --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(PACKAGES))

# Installed before the tree is configured, so that configuring finds what the tests use.
deps-test: deps
	$(call install-missing,$(TEST_PACKAGES))

# The font that the glyph table's test rasterises, for the unit tests of every build (the
# cross and soft builds' targets below need no other test package).
deps-font:
	$(call install-missing,fonts-wine)

deps-windows: deps-test
	$(call install-missing,$(WINDOWS_PACKAGES))

build/release/build.ninja:
	cmake --preset release -DORBIVANE_WERROR=$(WERROR) -DORBIVANE_TESTS_SKIP=OFF

build: deps build/release/build.ninja
	cmake --build --preset release -j $(JOBS)

# Only the program itself is built and only what it needs is installed.
run: deps build/release/build.ninja
	cmake --build --preset release -j $(JOBS) --target orbivane
	./build/release/orbivane

test-release: deps-test build
	ctest --preset release -j $(JOBS)

build/asan/build.ninja:
	cmake --preset asan -DORBIVANE_WERROR=$(WERROR)

test-asan: deps-test build/asan/build.ninja
	cmake --build --preset asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --preset asan -j $(JOBS) --label-exclude e2e

# The worker pool under ThreadSanitizer: its own tests, the pictures shared among threads,
# the event storms and the allocation count, each with several threads (the unit tests'
# other suites draw on one thread, so they are left to the other builds).
build/tsan/build.ninja:
	cmake --preset tsan -DORBIVANE_WERROR=$(WERROR)

test-tsan: deps-test build/tsan/build.ninja
	cmake --build --preset tsan -j $(JOBS) --target orbivane_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -j $(JOBS)

build/windows/build.ninja:
	cmake --preset windows -DORBIVANE_WERROR=$(WERROR)

# build/windows/orbivane.exe and orbivane-replay.exe, and the test suite as a Windows program.
windows: deps-windows build/windows/build.ninja
	cmake --build --preset windows -j $(JOBS)

# The Windows test suite under wine in a wine prefix of its own, then the real window under
# wine and Xvfb, pixel for pixel against the Linux driver; the sweep started with a DLL that
# changes the floating-point state before its entry point; the tools' output to a full disk.
test-windows: build windows
	@bash tests/e2e-windows/unit_suite.sh $(JOBS); $(no-skip)
	@bash tests/e2e-windows/real_window.sh build/release/orbivane-replay build/windows/orbivane.exe \
	  build/windows/orbivane-replay.exe; $(no-skip)
	@bash tests/e2e-windows/foreign_fp_state.sh build/release/orbivane-sweep build/release/orbivane-replay build/windows; \
	  $(no-skip)
	@bash tests/tools/full_disk_test.sh build/windows/orbivane-sweep.exe build/windows/orbivane-replay.exe \
	  build/windows/orbivane-gridtime.exe; $(no-skip)

# The whole suite: the release build with the real-window tests, the Windows programs
# under wine, then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-release test-windows test-asan test-tsan

# Every benchmark of the release build, then the soft build's pictures against the x87 build's
# (bench/compare_grid.py, side by side); at the end one line per goal of the pictures' speed
# says whether it holds at every parameter of the grid, and names the worst one.
bench: build build/soft/build.ninja
	cmake --build --preset soft -j $(JOBS) --target bench_grid_bench
	@rm -f build/bench-goals.txt
	for b in build/release/bench_*; do $$b 2>&1 | tee -a build/bench-goals.txt; done
	python3 bench/compare_grid.py --goal 1.0 build/release/bench_grid_bench build/soft/bench_grid_bench \
	  'EscapeMode/fast/' | tee -a build/bench-goals.txt
	@echo "The goals (soft: B is the soft build, A the x87 build):"; grep '^goal' build/bench-goals.txt

# The pictures shared among the worker pool's threads against one thread, side by side in one
# run (bench/pool_bench.cpp): with four threads on four cores over the grid (the goals),
# then the scaling over 1, 2, 4 and 8 threads at the hardest parameters on every core the
# process may use, with what waking eight threads costs. POOL_CORES names the four cores
# (taskset's list); ORBIVANE_POOL_ROUNDS=12 steadies the grid's figures on a busy machine.
POOL_CORES ?= 0-3
.PHONY: bench-pool
bench-pool: build
	taskset -c $(POOL_CORES) build/release/bench_pool_bench --benchmark_filter='threads:4'
	build/release/bench_pool_bench --benchmark_filter='scaling|PoolWake/threads:8'

# The software extended type against the x87 unit: every picture of the grid in both builds,
# run side by side (bench/compare_grid.py), with the ratios.
.PHONY: bench-soft
bench-soft: build build/soft/build.ninja
	cmake --build --preset soft -j $(JOBS) --target bench_grid_bench
	python3 bench/compare_grid.py build/release/bench_grid_bench build/soft/bench_grid_bench

# The Debian package: build/orbivane_<version>_amd64.deb, packed by CPack from the release
# build's install rules (cmake/install.cmake, cmake/package.cmake); the version is CMake's.
# Its test (ctest -R package, part of test-release) packs its own copy and checks it with
# lintian, desktop-file-validate, appstreamcli and man, then runs the unpacked programs.
TEST_PACKAGES += dpkg-dev file lintian desktop-file-utils appstream man-db
PACKAGE_PACKAGES := dpkg-dev file
.PHONY: deb
deb: build
	$(call install-missing,$(PACKAGE_PACKAGES))
	cd build/release && cpack -G DEB -B $(CURDIR)/build

# A bind mount left under build/ would let rm -rf delete through it into the machine's files.
clean:
	@if awk -v d="$(realpath $(CURDIR))/build" '$$5 == d || index($$5, d "/") == 1 { print $$5; found = 1 } END { exit !found }' \
	    /proc/self/mountinfo; then echo "make clean: refused, the folders above are mounted under build/" >&2; exit 1; fi
	rm -rf --one-file-system build

# ---- The SDL window on the desktop: Wayland (sway headless, grim, a virtual pointer
# built against libwayland-client, EGL through Mesa's llvmpipe), XWayland, high-DPI X11
# (xrdb), weston (a compositor without a seat) and the test user made with useradd.
TEST_PACKAGES += sway grim jq x11-xserver-utils xwayland weston passwd

.PHONY: bench-desktop
# Start-up time and the cost of one picture per way of presenting, on X11 and Wayland.
bench-desktop: deps-test build
	bash bench/desktop.sh build/release/orbivane-replay build/release/orbivane

# The Windows release: build/windows/orbivane-<version>-windows-x86_64.zip, the same bytes
# from the same tree. Its tests: the programs' resources (icon, version, manifest), the
# zip's contents and a second build of it, then the programs from the zip under wine at
# 100 % and 200 %.
.PHONY: windows-zip test-windows-zip
windows-zip: deps-windows build/windows/build.ninja
	cmake --build --preset windows -j $(JOBS) --target orbivane-zip

test-windows-zip: build windows-zip
	@bash tests/e2e-windows/resources.sh build/windows build/release/orbivane-icongen; \
	  $(no-skip)
	@bash tests/e2e-windows/release_zip.sh build/windows build/release/orbivane-replay build/release/orbivane-icongen; \
	  $(no-skip)

test: test-windows-zip

# ---- The builds' cross-check and the soak runs ------------------------------------------
# make crosscheck: orbivane-sweep --digest of the release, debug, clang and Windows builds,
# the software extended type on x86-64 (soft) and arm64 under qemu-user, over the whole
# sensitive area in every mode (193,347 pictures a build), the six outputs compared line for
# line (tools/crosscheck.sh); make test runs the same over every 7th column and row. Only
# orbivane-sweep is built in each tree.
CHECK_PACKAGES := clang xrestop
SWEEPS := build/release/orbivane-sweep build/debug/orbivane-sweep build/clang/orbivane-sweep \
          build/windows/orbivane-sweep.exe build/soft/orbivane-sweep build/arm64/orbivane-sweep

.PHONY: deps-check crosscheck-builds crosscheck test-crosscheck soak-builds soak test-soak

deps-check: deps-windows
	$(call install-missing,$(CHECK_PACKAGES))

build/debug/build.ninja:
	cmake --preset debug -DORBIVANE_WERROR=$(WERROR)

build/clang/build.ninja:
	cmake --preset clang -DORBIVANE_WERROR=$(WERROR)

crosscheck-builds: deps-check deps-arm64 build/release/build.ninja build/debug/build.ninja build/clang/build.ninja \
                   build/windows/build.ninja build/soft/build.ninja build/arm64/build.ninja
	cmake --build --preset release -j $(JOBS) --target orbivane-sweep
	cmake --build --preset debug -j $(JOBS) --target orbivane-sweep
	cmake --build --preset clang -j $(JOBS) --target orbivane-sweep
	cmake --build --preset windows -j $(JOBS) --target orbivane-sweep
	cmake --build --preset soft -j $(JOBS) --target orbivane-sweep
	cmake --build --preset arm64 -j $(JOBS) --target orbivane-sweep

# Each picture shared among threads: every build's sweep again with one thread and with
# three, and the release build's with 2, 4 and 8 and its software copy's with one (those
# without a count run with the default, a thread for each core the process may run on, at
# most 8). The digests are the same for every count. Expanded when the recipe runs, after
# every SWEEPS += below.
THREAD_SWEEPS = $(foreach s,$(filter-out %@software %@lanes2 %@software$(comma)lanes2,$(SWEEPS)),$(s)@threads1 $(s)@threads3) \
                $(foreach n,2 4 8,build/release/orbivane-sweep@threads$(n)) build/release/orbivane-sweep@software$(comma)threads1
comma := ,

crosscheck: crosscheck-builds
	JOBS=$(JOBS) bash tools/crosscheck.sh 1 build/crosscheck $(SWEEPS) $(THREAD_SWEEPS)

test-crosscheck: crosscheck-builds
	JOBS=$(JOBS) bash tools/crosscheck.sh 7 build/crosscheck-7 $(SWEEPS) $(THREAD_SWEEPS)

# The x86 programs' second arithmetic: the release sweep and orbivane-sweep.exe with
# --arithmetic software (the copy that a unit failing the start-up self-test, or an x64
# emulator, draws with) beside the others.
SWEEPS += build/release/orbivane-sweep@software build/windows/orbivane-sweep.exe@software
# The escape picture's certified lanes forced to two doubles a vector, in both arithmetics:
# where the processor has AVX2 the others run four (render/escape_wide.cpp).
SWEEPS += build/release/orbivane-sweep@lanes2 build/release/orbivane-sweep@software,lanes2

test: test-crosscheck

# make soak: tests/soak/soak.sh, ten minutes of random input to the real window under Xvfb
# and openbox, then ten to orbivane.exe under wine, each sampled once a minute (resident
# memory, X resources, for the Windows program its GDI and USER objects); make test runs
# thirty seconds of each, sampled every five seconds. A skip (status 77) fails, as everywhere.
SOAK_X11 := build/release/orbivane-replay build/release/orbivane
SOAK_WINE := build/release/orbivane-replay build/windows/orbivane.exe build/windows/orbivane-guiresources.exe

soak-builds: deps-check build/release/build.ninja build/windows/build.ninja
	cmake --build --preset release -j $(JOBS) --target orbivane orbivane-replay orbivane-x11probe
	cmake --build --preset windows -j $(JOBS) --target orbivane orbivane-guiresources

soak: soak-builds
	@bash tests/soak/soak.sh 600 60 $(SOAK_X11); $(no-skip)
	@bash tests/soak/soak.sh 600 60 $(SOAK_WINE); $(no-skip)

test-soak: soak-builds
	@bash tests/soak/soak.sh 30 5 $(SOAK_X11); $(no-skip)
	@bash tests/soak/soak.sh 30 5 $(SOAK_WINE); $(no-skip)

test: test-soak

# ---- arm64 Linux: cross-built, tested under qemu-user ---------------------------------
# The compiler and qemu come from Debian's amd64 packages; the arm64 libraries (SDL2, and
# FreeType for the glyph table's test, with what they load: 62 packages, 14 MB) are fetched
# by apt with a state of its own and unpacked into build/arm64-sysroot
# (tools/debian-sysroot.sh), so the machine's packages and architectures stay as they are. make arm64 builds build/arm64; test-arm64 runs
# its unit tests under qemu-user, checks the arm64 package and compares the arm64 digests
# over every 7th column and row with the release build's. test-soft does the same for the
# software extended type on x86-64 (build/soft).
ARM64_PACKAGES := g++-aarch64-linux-gnu qemu-user
VERSION := $(shell grep -o 'Orbivane VERSION [0-9.]*' CMakeLists.txt | cut -d ' ' -f 3)
ARM64_SYSROOT := build/arm64-sysroot

.PHONY: deps-arm64 arm64 test-arm64 test-arm64-unit deb-arm64 test-deb-arm64 soft test-soft test-soft-unit

deps-arm64: deps
	$(call install-missing,$(ARM64_PACKAGES))
	@bash tools/debian-sysroot.sh arm64 $(ARM64_SYSROOT)

build/arm64/build.ninja: | deps-arm64
	cmake --preset arm64 -DORBIVANE_WERROR=$(WERROR)

arm64: deps-arm64 build/arm64/build.ninja
	cmake --build --preset arm64 -j $(JOBS)

test-arm64-unit: deps-font arm64
	ctest --preset arm64 -j $(JOBS)

# build/orbivane_<version>_arm64.deb, from the arm64 build's install rules; Depends from the
# arm64 packages' symbols files.
deb-arm64: arm64
	cd build/arm64 && cpack -G DEB -B $(CURDIR)/build

# Its test: lintian, the file list against the amd64 package's, the unpacked orbivane-replay
# under qemu-user against the release driver, and the unpacked window under Xvfb.
test-deb-arm64: deb deb-arm64
	@bash tests/package/deb_cross_test.sh build/orbivane_$(VERSION)_arm64.deb build/orbivane_$(VERSION)_amd64.deb \
	  build/release/orbivane-replay $(ARM64_SYSROOT); $(no-skip)

test-arm64: test-arm64-unit test-deb-arm64
	cmake --build --preset release -j $(JOBS) --target orbivane-sweep
	JOBS=$(JOBS) bash tools/crosscheck.sh 7 build/crosscheck-arm64-7 build/release/orbivane-sweep build/arm64/orbivane-sweep

build/soft/build.ninja:
	cmake --preset soft -DORBIVANE_WERROR=$(WERROR)

soft: deps build/soft/build.ninja
	cmake --build --preset soft -j $(JOBS) --target orbivane_tests orbivane-replay orbivane-sweep \
	  orbivane-gridtime orbivane-icongen orbivane-fontdump orbivane-foreign-round-zero orbivane-foreign-round-down \
	  orbivane-foreign-round-up orbivane-foreign-flush-to-zero

# The unit tests (and the sweep's digest test) of the soft build; its window tests are the
# release build's.
test-soft-unit: deps-font soft
	ctest --preset soft -j $(JOBS) --label-exclude e2e

test-soft: test-soft-unit build
	cmake --build --preset release -j $(JOBS) --target orbivane-sweep
	JOBS=$(JOBS) bash tools/crosscheck.sh 7 build/crosscheck-soft-7 build/release/orbivane-sweep build/soft/orbivane-sweep

# In the whole suite the digests of both are compared in test-crosscheck, beside the others.
test: test-arm64-unit test-deb-arm64 test-soft-unit

# make difftest: the software extended type against the x87, bit for bit and fault for
# fault, over DIFFTEST_SCALE times the unit tests' cases (50: about 280 million, 10 to 20
# minutes on two cores), with a progress line; the unit tests run a few seconds of it.
DIFFTEST_SCALE ?= 50
.PHONY: difftest
difftest: deps build/release/build.ninja
	cmake --build --preset release -j $(JOBS) --target orbivane_tests
	ORBIVANE_DIFFTEST_SCALE=$(DIFFTEST_SCALE) build/release/orbivane_tests --gtest_filter='SoftExtendedVsX87.*'

# ---- 32-bit ARM Linux (armhf: Raspberry Pi OS on the Pi 2, 3, Zero 2 W), cross-built, tested
# under qemu-user as the arm64 build is: the armhf libraries in build/armhf-sysroot (the same
# tools/debian-sysroot.sh), make armhf builds build/armhf, test-armhf-unit runs its unit tests
# under qemu-arm, deb-armhf writes build/orbivane_<version>_armhf.deb and test-deb-armhf checks
# it as the arm64 package is checked; test-armhf adds the digests over every 7th column and
# row against the release build's (make test compares them in test-crosscheck).
ARMHF_PACKAGES := g++-arm-linux-gnueabihf qemu-user
ARMHF_SYSROOT := build/armhf-sysroot

.PHONY: deps-armhf armhf test-armhf test-armhf-unit deb-armhf test-deb-armhf

deps-armhf: deps
	$(call install-missing,$(ARMHF_PACKAGES))
	@bash tools/debian-sysroot.sh armhf $(ARMHF_SYSROOT)

build/armhf/build.ninja: | deps-armhf
	cmake --preset armhf -DORBIVANE_WERROR=$(WERROR)

armhf: deps-armhf build/armhf/build.ninja
	cmake --build --preset armhf -j $(JOBS)

test-armhf-unit: deps-font armhf
	ctest --preset armhf -j $(JOBS)

deb-armhf: armhf
	cd build/armhf && cpack -G DEB -B $(CURDIR)/build

test-deb-armhf: deb deb-armhf
	@bash tests/package/deb_cross_test.sh build/orbivane_$(VERSION)_armhf.deb build/orbivane_$(VERSION)_amd64.deb \
	  build/release/orbivane-replay $(ARMHF_SYSROOT); $(no-skip)

test-armhf: test-armhf-unit test-deb-armhf
	cmake --build --preset release -j $(JOBS) --target orbivane-sweep
	JOBS=$(JOBS) bash tools/crosscheck.sh 7 build/crosscheck-armhf-7 build/release/orbivane-sweep build/armhf/orbivane-sweep

.PHONY: armhf-sweep
armhf-sweep: deps-armhf build/armhf/build.ninja
	cmake --build --preset armhf -j $(JOBS) --target orbivane-sweep

SWEEPS += build/armhf/orbivane-sweep
crosscheck-builds: armhf-sweep

# The arm64 and armhf sweeps under qemu-user started with a library that changes the FPCR
# or the FPSCR before main (-E LD_PRELOAD=...: rounding toward zero, flush-to-zero): the
# release sweep's digests over every 29th column and row.
.PHONY: test-foreign-fp-arm
test-foreign-fp-arm: deps-arm64 deps-armhf build/release/build.ninja build/arm64/build.ninja build/armhf/build.ninja
	cmake --build --preset release -j $(JOBS) --target orbivane-sweep
	@for a in arm64 armhf; do \
	  cmake --build --preset $$a -j $(JOBS) --target orbivane-sweep orbivane-foreign-round-zero orbivane-foreign-flush-to-zero && \
	  bash tests/tools/foreign_fp_state_test.sh 29 build/release/orbivane-sweep build/$$a/orbivane-sweep \
	    build/$$a/liborbivane-foreign-round-zero.so build/$$a/liborbivane-foreign-flush-to-zero.so || exit 1; \
	done

test: test-foreign-fp-arm

test: test-armhf-unit test-deb-armhf

# ---- The WebAssembly build (emscripten from Debian, no SDK): make web builds the page in
# build/web (index.html, orbivane.js and .wasm, the manifest, the service worker, the icons)
# and build/wasm/orbivane-replay.js and orbivane-sweep.js, which run as `node FILE.js` from
# any folder; make serve-web serves the page on 127.0.0.1 (PORT=8765 unless given); make
# web-zip writes build/web/orbivane-<version>-web.zip for any static host. The cross-check
# adds the wasm sweep, and make test checks the zip, the wasm driver's pixels and the node
# programs' output to a full disk.
WEB_PACKAGES := emscripten nodejs zip unzip
PORT ?= 8765

.PHONY: deps-web web serve-web web-zip test-web wasm-sweep

deps-web:
	$(call install-missing,$(WEB_PACKAGES))

build/wasm/build.ninja:
	cmake --preset web -DORBIVANE_WERROR=$(WERROR)

web: deps-web build/wasm/build.ninja
	cmake --build --preset web -j $(JOBS)

serve-web: web
	python3 packaging/web/serve.py build/web $(PORT)

web-zip: web
	cmake --build --preset web --target orbivane-web-zip

test-web: build web-zip
	@bash tests/web/web_zip_test.sh build/wasm build/web; $(no-skip)
	@bash tests/web/wasm_driver_test.sh build/release/orbivane-replay build/wasm/orbivane-replay.js; \
	  $(no-skip)
	@bash tests/tools/full_disk_test.sh build/wasm/orbivane-sweep.js build/wasm/orbivane-replay.js \
	  build/wasm/orbivane-gridtime.js; $(no-skip)

test: test-web

# Each picture of the grid under node against the native x87 build, side by side on two cores
# (bench/node_grid.py; BENCH_CORES picks them), with one line per mode on the goal of 1.5 x.
BENCH_CORES ?= 0,1
.PHONY: bench-node
bench-node: deps-web build/release/build.ninja build/wasm/build.ninja
	cmake --build --preset release -j $(JOBS) --target orbivane-gridtime
	cmake --build --preset web -j $(JOBS) --target orbivane-gridtime
	python3 bench/node_grid.py --cores $(BENCH_CORES) build/release/orbivane-gridtime \
	  build/wasm/orbivane-gridtime.js

wasm-sweep: deps-web build/wasm/build.ninja
	cmake --build --preset web -j $(JOBS) --target orbivane-sweep

SWEEPS += build/wasm/orbivane-sweep.js
crosscheck-builds: wasm-sweep

# ---- The page in headless Chromium (tests/web, bench/web_bench.py): the harness on a stand-in
# page, then the canvas against the native driver pixel for pixel at scale 1 and 2, fingers,
# links to pictures, the service worker with the server gone, half a minute of random input,
# and the tour's pictures (tests/web/tour_test.py; the same in Firefox and WebKit below). The page
# runs its threaded build where its server isolates it, and its single-threaded one from a host
# that does not (--static) until the service worker serves it. Python's
# standard library speaks the DevTools protocol over Chromium's debugging pipe; deps-web
# installs Chromium. A skip (status 77) fails, as everywhere.
WEB_PACKAGES += chromium python3
.PHONY: test-web-browser bench-web

test-web-browser: build web
	@python3 tests/web/harness_test.py; $(no-skip)
	@python3 tests/web/page_test.py build/web build/release/orbivane-replay; $(no-skip)
	@python3 tests/web/page_test.py --static build/web build/release/orbivane-replay; $(no-skip)
	@python3 tests/web/random_input_test.py build/web build/release/orbivane-replay 30; $(no-skip)
	@python3 tests/web/tour_test.py build/web build/release/orbivane-replay; $(no-skip)

test-web: test-web-browser

# Fingers that join a gesture late (tests/web/fingers_test.py, about 15 s) and updates that
# arrive whole from hosts that send max-age, no-cache, or change their files in the middle of
# an update (tests/web/update_test.py, about a minute), in headless Chromium.
.PHONY: test-web-fingers test-web-update
test-web-fingers: build web
	@python3 tests/web/fingers_test.py build/web build/release/orbivane-replay; $(no-skip)

test-web-update: build web
	@python3 tests/web/update_test.py build/web build/release/orbivane-replay; $(no-skip)

test: test-web-fingers test-web-update

# Each picture's time in the page (4 threads where the engine runs the threaded build) against
# the native build's on one thread, over grid_bench's 672 parameters, each alone on the same
# four cores in turn (the first four it may run on: taskset -c 4-7 make bench-web), in
# Chromium, Firefox and WebKit in turn (ORBIVANE_WEB_ENGINES picks some; an engine that is not
# installed is said and left out), with the present and without. bench-web-kernel times the
# reduced cases of bench/wasm_kernel.cpp (the escape lanes, the scalar loop, 128-bit products)
# in each engine against the same file built natively.
.PHONY: bench-web-kernel
bench-web: build web
	python3 bench/web_bench.py build/web build/release/bench_grid_bench

bench-web-kernel: deps-web
	python3 bench/wasm_kernel.py

# ---- Where users install it: the package in roots of Debian 13 (trixie) and Debian testing,
# made by debootstrap under build/roots once per clone (tools/debian-root.sh: from the mirror
# of this machine's apt; remade when `apt-get update` fails there, as when testing's codename
# changes), each with fonts-liberation2 installed first. test-roots installs the package built
# from the tree with each root's apt and runs the real-window tests on the program installed
# there (tests/roots/root_test.sh): bare X11 and openbox on Xvfb, the root's own sway, each
# run checking which libSDL the program loaded. Debian 13 runs over its SDL 2.32 and again
# over its sdl2-compat shim, testing over its sdl2-compat and SDL 3.4. test-sdl3 runs every
# real-window test of the release build (ctest -L e2e) with the program installed in the
# testing root. Every mount and process in a root lives in a namespace of its own (unshare)
# and vanishes with it; `make clean` refuses while anything is mounted under build/
# (tests/roots/clean_test.sh, on a scratch tree with a tmpfs under its build/).
ROOTS_PACKAGES := debootstrap util-linux
ROOTS := build/roots
# NAME:PACKAGE:SDL runs per root: PACKAGE installed for the run, SDL the libSDL it must load.
ROOT_RUNS_trixie := sdl2::'/libSDL2-2\.0\.so\.0\.3200\.' shim:libsdl2-compat-shim:'/libSDL3\.so\.0\.2'
ROOT_RUNS_testing := sdl2-compat::'/libSDL3\.so\.0\.4'

.PHONY: deps-roots roots test-roots test-sdl3 $(ROOTS)/trixie $(ROOTS)/testing

deps-roots: deps-test
	$(call install-missing,$(ROOTS_PACKAGES))

$(ROOTS)/trixie $(ROOTS)/testing: deps-roots
	@bash tools/debian-root.sh $(notdir $@) $@

# Both at once: the time goes to the mirror's downloads and to dpkg, not to the cores.
roots: deps-roots
	@bash tools/debian-root.sh trixie $(ROOTS)/trixie & other=$$!; \
	  bash tools/debian-root.sh testing $(ROOTS)/testing; s=$$?; wait $$other && [ $$s = 0 ]

test-roots: deb roots
	bash tests/roots/clean_test.sh Makefile
	bash tests/roots/root_test.sh $(ROOTS)/trixie build/orbivane_$(VERSION)_amd64.deb build/release $(ROOT_RUNS_trixie)
	bash tests/roots/root_test.sh $(ROOTS)/testing build/orbivane_$(VERSION)_amd64.deb build/release $(ROOT_RUNS_testing)

test-sdl3: deb $(ROOTS)/testing
	JOBS=$(JOBS) bash tests/roots/root_test.sh $(ROOTS)/testing build/orbivane_$(VERSION)_amd64.deb build/release \
	  e2e::'/libSDL3\.so\.0\.4':ctest

test: test-roots test-sdl3

# ---- The page's start-up whatever the browser reports (tests/web/startup_test.py, in headless
# Chromium): odd language tags, device pixel ratios and widths, missing matchMedia and service
# worker, a failed registration, odd pointer ids and types. The German locale that the native
# driver's comma read-outs are compared in is made by localedef (package locales).
WEB_PACKAGES += locales
.PHONY: test-web-startup

test-web-startup: build web
	@python3 tests/web/startup_test.py build/web build/release/orbivane-replay; $(no-skip)

test-web: test-web-startup

# ---- The page in headless Firefox (Debian's firefox-esr, driven through WebDriver BiDi over its
# websocket by tests/web/bidi.py, standard library only): the harness on the stand-in page, the
# start-up with odd values, the same checks as in Chromium, and half a minute of random input.
WEB_PACKAGES += firefox-esr
.PHONY: test-web-firefox

test-web-firefox: build web
	@python3 tests/web/harness_test.py --engine firefox; $(no-skip)
	@python3 tests/web/startup_test.py --engine firefox build/web build/release/orbivane-replay; $(no-skip)
	@python3 tests/web/page_test.py --engine firefox build/web build/release/orbivane-replay; $(no-skip)
	@python3 tests/web/random_input_test.py --engine firefox build/web build/release/orbivane-replay 30; $(no-skip)
	@python3 tests/web/tour_test.py --engine firefox build/web build/release/orbivane-replay; $(no-skip)

test-web: test-web-firefox

# ---- The page in WebKit (Debian's webkit2gtk-driver: WebKitWebDriver starting MiniBrowser under
# Xvfb, tests/web/webdriver.py; mouse input through xdotool, touch and pen as pointer events made
# in the page): the harness on the stand-in page, the same checks as in Chromium under the
# system languages C.UTF-8 (navigator.language "C") and de_DE.UTF-8 (made by localedef), the
# blocks at GDK_SCALE=2, and half a minute of random input.
WEB_PACKAGES += webkit2gtk-driver xvfb xdotool locales
.PHONY: test-web-webkit

test-web-webkit: build web
	@python3 tests/web/harness_test.py --engine webkit; $(no-skip)
	@python3 tests/web/page_test.py --engine webkit --lang C.UTF-8 build/web build/release/orbivane-replay; $(no-skip)
	@python3 tests/web/page_test.py --engine webkit --lang de_DE.UTF-8 build/web build/release/orbivane-replay; $(no-skip)
	@python3 tests/web/random_input_test.py --engine webkit build/web build/release/orbivane-replay 30; $(no-skip)
	@python3 tests/web/tour_test.py --engine webkit build/web build/release/orbivane-replay; $(no-skip)

test-web: test-web-webkit

# ---- The learners' guide (docs/guide/guide.md): make guide draws every figure again from its
# script (docs/guide/figures/NN-name.replay) with the release driver and writes the guide's HTML
# into build/guide; the release tests (guide.figures) check the committed figures against the
# driver's pixels. The package, the Windows zip and the page build their own copies of the HTML.
GUIDE_PYTHON := $(shell [ -x /usr/bin/python3 ] && echo /usr/bin/python3 || echo python3)
.PHONY: guide
guide: deps build/release/build.ninja
	cmake --build --preset release -j $(JOBS) --target orbivane-replay
	$(GUIDE_PYTHON) tools/guide.py figures build/release/orbivane-replay
	$(GUIDE_PYTHON) tools/guide.py html build/guide
	$(GUIDE_PYTHON) tools/guide.py check build/release/orbivane-replay

# ---- Accessibility: axe-core from npm at the version that tests/web/axe/package.json pins (its
# lock gives the checksum), installed into build/axe by npm ci, injected through the DevTools
# protocol into headless Chromium (tests/web/axe_test.py): no violation, best-practice rules
# included, on the page at its start, after a press and with the tour paused, and on the guide's
# HTML (GUIDE_HTML: the copy that the page serves, build/web/guide, unless given).
# build/guide). Debian's npm only where no npm is installed (a nodejs from elsewhere brings
# its own, which Debian's package would conflict with).
AXE := build/axe/node_modules/axe-core/axe.min.js
GUIDE_HTML ?= build/web/guide
.PHONY: deps-axe deps-npm test-web-axe

deps-axe: $(AXE)

deps-npm:
	$(call install-missing,nodejs npm)

$(AXE): tests/web/axe/package.json tests/web/axe/package-lock.json
	@command -v npm > /dev/null || $(MAKE) --no-print-directory deps-npm
	mkdir -p build/axe
	cp tests/web/axe/package.json tests/web/axe/package-lock.json build/axe/
	cd build/axe && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error
	touch $@

test-web-axe: build web deps-axe
	@python3 tests/web/axe_test.py $(AXE) build/web $(GUIDE_HTML); $(no-skip)

test-web: test-web-axe
