# Set-up, build, tests and the demo. Each target installs what is missing
# (tools/setup.sh), so a fresh Debian 12 machine needs nothing else.
BUILD   := $(CURDIR)/build
PREFIX  := $(BUILD)/wineprefix
JOBS    ?= $(shell nproc)
SESSION := sh $(CURDIR)/tools/wine-session.sh $(PREFIX)

.PHONY: all setup configure build test demo bench clean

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

demo: build
	@i686-w64-mingw32-objdump -p $(BUILD)/bin/EffectManager.dll | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$$/p' | grep -v '@'

clean:
	rm -rf $(BUILD)
