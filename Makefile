# Orbivane: `make run` opens the window, `make test` runs the whole suite. Both first
# install whatever is missing from Debian's packages (with sudo when not root).

PACKAGES := cmake ninja-build g++ pkg-config libsdl2-dev libfreetype-dev libfontconfig-dev \
            libpng-dev fonts-wine fonts-liberation2 libgtest-dev libgmock-dev libbenchmark-dev \
            locales xvfb xdotool x11-apps imagemagick openbox
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS ?= 2
# Warnings are errors on CI only.
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps build run test test-release test-asan bench clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing from Debian:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build/release/build.ninja:
	cmake --preset release -DORBIVANE_WERROR=$(WERROR)

build: deps build/release/build.ninja
	cmake --build --preset release -j $(JOBS)

run: build
	./build/release/orbivane

test-release: build
	ctest --preset release

build/asan/build.ninja:
	cmake --preset asan -DORBIVANE_WERROR=$(WERROR)

test-asan: deps build/asan/build.ninja
	cmake --build --preset asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --preset asan --label-exclude e2e

# The whole suite: the release build with the real-window tests, then the unit tests
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-release test-asan

bench: build
	for b in build/release/bench_*; do $$b; done

clean:
	rm -rf build
