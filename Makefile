# Set-up, build, tests and the demo. Each target installs what is missing
# (tools/setup.sh), so a fresh Debian 12 machine needs nothing else.
#
# Two trees from one source: build/ is the 32-bit one (build/bin, its win32
# prefix build/wineprefix), build/x64/ the 64-bit one (build/x64/bin, a win64
# prefix build/x64/wineprefix, where the 32-bit programs run too). make build
# and make test do both, the 32-bit tree first: some x64 tests run 32-bit
# programs of build/bin beside 64-bit ones; so do make bench and make package.
# ARCH=x86 or ARCH=x64 limits them to one tree; make demo runs the 32-bit
# tree, make demo ARCH=x64 the 64-bit.
BUILD    := $(CURDIR)/build
BUILD64  := $(BUILD)/x64
PREFIX   := $(BUILD)/wineprefix
PREFIX64 := $(BUILD64)/wineprefix
JOBS     ?= $(shell nproc)
SESSION  := sh $(CURDIR)/tools/wine-session.sh $(PREFIX)
SESSION64 := QX_WINE_ARCH=win64 sh $(CURDIR)/tools/wine-session.sh $(PREFIX64)
ARCH     ?=
ARCHS    := $(if $(ARCH),$(ARCH),x86 x64)
CTEST    := ctest -j $(JOBS) --output-on-failure --timeout 300

.PHONY: all setup configure build test docs demo bench package clean \
        configure-x86 configure-x64 build-x86 build-x64 test-x86 test-x64 bench-x86 bench-x64

all: build

setup:
	@sh tools/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-mingw.cmake

# The x64 tree knows the 32-bit one's programs, for the tests that run both.
$(BUILD64)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD64) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-x86_64-mingw.cmake \
	      -DQX_PEER_BIN_DIR=$(BUILD)/bin

configure-x86: setup $(BUILD)/CMakeCache.txt
configure-x64: setup $(BUILD64)/CMakeCache.txt
configure: $(addprefix configure-,$(ARCHS))

# Test discovery runs the test programs under Wine, hence the session.
build-x86: configure-x86
	$(SESSION) cmake --build $(BUILD) -j $(JOBS)
build-x64: configure-x64
	$(SESSION64) cmake --build $(BUILD64) -j $(JOBS)
build: $(addprefix build-,$(ARCHS))

test-x86: configure-x86
	$(SESSION) sh -c 'cmake --build $(BUILD) -j $(JOBS) && $(CTEST) --test-dir $(BUILD)'
test-x64: build-x86 configure-x64
	$(SESSION64) sh -c 'cmake --build $(BUILD64) -j $(JOBS) && $(CTEST) --test-dir $(BUILD64)'
test: $(addprefix test-,$(ARCHS))

# The reference of the public headers, build/docs/html/index.html. Any
# warning (an undocumented function, class, member or parameter) fails it.
docs: setup
	doxygen docs/Doxyfile

# The benchmark against the raw platform, the same rows for each tree, each
# in its own prefix: a table per architecture, also written to bench.csv of
# the tree (build/bench.csv, build/x64/bench.csv). The load case loads the
# library as installed (stripped), from the tree's bench-install. ARCH=x86 or
# ARCH=x64 runs one.
bench: $(addprefix bench-,$(ARCHS))

# bench_run TREE SESSION WORDS: install TREE into TREE/bench-install and run its fxbench.
define bench_run
	@rm -rf $(1)/bench-install
	cmake --install $(1) --prefix $(1)/bench-install >/dev/null
	cmake --install $(1) --prefix $(1)/bench-install --component fxbench_load >/dev/null
	@echo "fxbench of the $(3) tree ($(1))"
	$(2) $(1)/wine-run $(1)/bin/fxbench.exe
endef

bench-x86: build-x86
	$(call bench_run,$(BUILD),$(SESSION),32-bit)
bench-x64: build-x64
	$(call bench_run,$(BUILD64),$(SESSION64),x64)

# A fresh prefix of its own (build/demo-prefix): two sample effects, the
# platform's Null Renderer as a DirectShow effect and the library registered,
# then what qxreg sees. It runs what is shipped: the installed (stripped) tree
# in build/demo-install and the samples. A test holds the README to its output.
# With ARCH=x64 the 64-bit tree's, in a win64 prefix (build/x64/demo-prefix).
DEMO_TREE := $(if $(filter x64,$(ARCH)),$(BUILD64),$(BUILD))
DEMO_ARCH := $(if $(filter x64,$(ARCH)),win64,win32)

demo: $(if $(filter x64,$(ARCH)),build-x64,build-x86)
	@QX_WINE_ARCH=$(DEMO_ARCH) sh samples/make_demo.sh $(DEMO_TREE)

# The SDK archives, one per architecture, each self-contained with its own
# toolchain file: build/package/EffectManager-SDK-VERSION-i686.zip and
# -x86_64.zip, each tree's install tree with the reference, guides and samples.
PACKAGE_TREES := $(if $(filter x86,$(ARCHS)),$(BUILD)) $(if $(filter x64,$(ARCHS)),$(BUILD64))

package: $(addprefix build-,$(ARCHS))
	for tree in $(PACKAGE_TREES); do cpack --config $$tree/CPackConfig.cmake -B $(BUILD)/package || exit 1; done

clean:
	rm -rf $(BUILD)
