# Set-up, build, tests and the demo. Each target installs what is missing
# (tools/setup.sh), so a fresh Debian 12 machine needs nothing else.
BUILD   := $(CURDIR)/build
PREFIX  := $(BUILD)/wineprefix
JOBS    ?= $(shell nproc)
SESSION := sh $(CURDIR)/tools/wine-session.sh $(PREFIX)

.PHONY: all setup configure build test docs demo bench package clean

all: build

setup:
	@sh tools/setup.sh

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-i686-mingw.cmake

configure: setup $(BUILD)/CMakeCache.txt

# Test discovery runs the test programs under Wine, hence the session.
build: configure
	$(SESSION) cmake --build $(BUILD) -j $(JOBS)

test: configure
	$(SESSION) sh -c 'cmake --build $(BUILD) -j $(JOBS) && ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300'

# The reference of the public headers, build/docs/html/index.html. Any
# warning (an undocumented function, class, member or parameter) fails it.
docs: setup
	doxygen docs/Doxyfile

# The benchmark against the raw platform; the table also goes to build/bench.csv.
# The load case loads the library as installed (stripped), from build/bench-install.
BENCH_INSTALL := $(BUILD)/bench-install

bench: build
	@rm -rf $(BENCH_INSTALL)
	cmake --install $(BUILD) --prefix $(BENCH_INSTALL) >/dev/null
	cmake --install $(BUILD) --prefix $(BENCH_INSTALL) --component fxbench_load >/dev/null
	$(SESSION) $(BUILD)/wine-run $(BUILD)/bin/fxbench.exe

# A fresh prefix of its own (build/demo-prefix): two sample effects, the
# platform's Null Renderer as a DirectShow effect and the library registered,
# then what qxreg sees. It runs what is shipped: the installed (stripped) tree
# in build/demo-install and the samples. A test holds the README to its output.
demo: build
	@sh samples/make_demo.sh $(BUILD)

# The SDK archive: build/package/EffectManager-SDK-VERSION-PROCESSOR.zip, the
# install tree with the reference, guides and samples.
package: build
	cpack --config $(BUILD)/CPackConfig.cmake

clean:
	rm -rf $(BUILD)
