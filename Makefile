# The two everyday commands:
#   make run    installs what is missing, builds, and runs KURIM on the simulated analyser
#   make test   installs what is missing, builds, and runs every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench deb deb-tools clean
deps:
	./scripts/install-deps.sh

# ccache, where a developer has it, shares compiled objects between work trees.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache,)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./scripts/run-demo.sh $(BUILD)/bin

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	for b in $(BUILD)/bench/bench_*; do $$b; done

# The Debian package dist/kurim_<version>_<arch>.deb, built by dpkg-buildpackage (debhelper and
# CMake, a build of its own), then checked: lintian must report no error and no warning, the
# packaged menu entry and AppStream file must validate. The package build leaves the tests to
# `make test` unless DEB_BUILD_OPTIONS says otherwise.
DEB_BUILD_OPTIONS ?= nocheck parallel=$(JOBS)
DEB_VERSION = $(shell dpkg-parsechangelog -S Version)
DEB_ARCH = $(shell dpkg-architecture -qDEB_HOST_ARCH)
DEB_NAME = kurim_$(DEB_VERSION)_$(DEB_ARCH)
deb-tools:
	./scripts/install-deps.sh --deb

# Expanded only after deb-tools ran: the names need dpkg-dev.
deb: deb-tools
	mkdir -p dist
	rm -f dist/kurim_* dist/kurim-dbgsym_*
	DEB_BUILD_OPTIONS="$(DEB_BUILD_OPTIONS)" \
	$(if $(shell command -v ccache),CMAKE_CXX_COMPILER_LAUNCHER=ccache,) \
	nice dpkg-buildpackage --build=binary --no-sign \
	    --buildinfo-option=-udist --buildinfo-file=dist/$(DEB_NAME).buildinfo \
	    --changes-option=-udist --changes-file=dist/$(DEB_NAME).changes
	rm -rf dist/check && dpkg-deb -x dist/$(DEB_NAME).deb dist/check
	desktop-file-validate dist/check/usr/share/applications/kurim.desktop
	appstreamcli validate --no-net --explain dist/check/usr/share/metainfo/local.kurim.kurim.metainfo.xml
	rm -rf dist/check
	lintian --fail-on error,warning --display-info dist/$(DEB_NAME).deb
	@echo "dist/$(DEB_NAME).deb"

clean:
	rm -rf $(BUILD)
