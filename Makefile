# SPDX-License-Identifier: GPL-2.0-or-later
# One way to set up, build, test and run Brivane on Debian 12.
#   make demo    install what is needed, build, rip the sample movie's sound
#   make test    install what is needed, build, run every test
#   make test SANITIZE=address,undefined   (or SANITIZE=thread) the same under sanitizers
#   make bench   benchmarks against peer tools, measured side by side
#   make fuzz    run each libFuzzer target for FUZZ_SECONDS (default 30)
#   make screenshots   pictures of the windows in build/screenshots/
#   make format-check  fails when a source file differs from clang-format's layout
#   make package  the Debian package brivane_<version>_<arch>.deb in build/package/

SANITIZE ?=
FUZZ_SECONDS ?= 30
JOBS ?= $(shell nproc)
comma := ,
ifeq ($(SANITIZE),)
BUILD_DIR ?= build
else
BUILD_DIR ?= build-$(subst $(comma),-,$(SANITIZE))
endif
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench fuzz screenshots format-check package clean

all: build

deps:
	@bash tools/install-deps.sh

configure:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DBRIVANE_SANITIZE=$(SANITIZE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Tests get settings and runtime folders of their own, never the user's, and
# sanitizer reports that name the line and stop the test.
TEST_ENV = XDG_CONFIG_HOME=$(abspath $(BUILD_DIR))/test-home/config \
  XDG_DATA_HOME=$(abspath $(BUILD_DIR))/test-home/data \
  XDG_RUNTIME_DIR=$(abspath $(BUILD_DIR))/test-home/runtime \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$(abspath tests/lsan.supp):print_suppressions=0 \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(abspath tests/tsan.supp)

test: deps
	@$(MAKE) --no-print-directory build
	@mkdir -p -m 700 $(BUILD_DIR)/test-home/config $(BUILD_DIR)/test-home/data $(BUILD_DIR)/test-home/runtime
	@cd $(BUILD_DIR) && $(TEST_ENV) ctest --output-on-failure --timeout 600 -j $(JOBS)

demo: deps
	@$(MAKE) --no-print-directory build
	@bash tools/demo.sh $(BUILD_DIR)

# Pictures of the windows for a person to look at, in $(BUILD_DIR)/screenshots/.
# The program itself runs on the sample movie with settings of its own, and
# shows About and the media property dialog beside its window.
screenshots: deps
	@$(MAKE) --no-print-directory build
	@mkdir -p -m 700 $(BUILD_DIR)/screenshots/shots-home/config $(BUILD_DIR)/screenshots/shots-home/data \
	  $(BUILD_DIR)/screenshots/shots-home/runtime
	@LIBGL_ALWAYS_SOFTWARE=1 BRIVANE_MOVIE_BOX=gl QT_QPA_PLATFORM=xcb \
	  XDG_CONFIG_HOME=$(abspath $(BUILD_DIR))/screenshots/shots-home/config \
	  XDG_DATA_HOME=$(abspath $(BUILD_DIR))/screenshots/shots-home/data \
	  XDG_RUNTIME_DIR=$(abspath $(BUILD_DIR))/screenshots/shots-home/runtime \
	  xvfb-run -a -s "-screen 0 1280x1024x24" \
	  $(BUILD_DIR)/tests/moviebox-screenshots $(BUILD_DIR)/screenshots samples/demo.mpg
	@QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
	  $(BUILD_DIR)/tests/avi-options-screenshot $(BUILD_DIR)/screenshots
	@mkdir -p -m 700 $(BUILD_DIR)/screenshots/home/config/Brivane $(BUILD_DIR)/screenshots/home/data \
	  $(BUILD_DIR)/screenshots/home/runtime
	@printf '[Addresses]\nHomePage=https://www.example.com/\nSupportMail=support@example.com\n' \
	  > $(BUILD_DIR)/screenshots/home/config/Brivane/Brivane.conf
	@LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb \
	  XDG_CONFIG_HOME=$(abspath $(BUILD_DIR))/screenshots/home/config \
	  XDG_DATA_HOME=$(abspath $(BUILD_DIR))/screenshots/home/data \
	  XDG_RUNTIME_DIR=$(abspath $(BUILD_DIR))/screenshots/home/runtime \
	  xvfb-run -a -s "-screen 0 1280x800x24" \
	  $(BUILD_DIR)/bin/Brivane --screenshot $(BUILD_DIR)/screenshots/main-window.png samples/demo.mpg

# Warnings are not errors here: GCC 12 at -O3 reports overlaps and overflows
# inside the standard library that cannot happen; the test builds keep -Werror.
bench: deps
	@$(MAKE) --no-print-directory build BUILD_DIR=build-bench \
	  CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Release -DBRIVANE_WERROR=OFF"
	@bash bench/run.sh build-bench

# Warnings are errors in the gcc builds; clang's own extra warnings must not
# stop a fuzzing run.
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DBRIVANE_FUZZ=ON -DBRIVANE_GUI=OFF -DBRIVANE_WERROR=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target brivane-fuzz
	@bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# Our own sources only: generated files and the build folders are not kept by git.
format-check: deps
	@git ls-files -z '*.c' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format-14 --dry-run --Werror

# The package is made from the ordinary build: its binaries are stripped on
# the way in, and its dependencies are read from what they link.
package: deps
	@command -v dpkg-shlibdeps >/dev/null && command -v file >/dev/null || \
	  $$([ "$$(id -u)" -eq 0 ] || echo sudo) apt-get install -y --no-install-recommends dpkg-dev file
	@$(MAKE) --no-print-directory build
	@rm -rf $(BUILD_DIR)/package
	@cpack -G DEB --config $(BUILD_DIR)/CPackConfig.cmake -B $(abspath $(BUILD_DIR))/package >/dev/null
	@rm -rf $(BUILD_DIR)/package/_CPack_Packages
	@ls $(BUILD_DIR)/package/*.deb

clean:
	rm -rf build build-* 
