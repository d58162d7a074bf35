# The two set-up commands: `make demo` and `make test`. Everything else wraps CMake presets.
#
#   make demo          installs what is missing, builds the linux preset, renders the demo
#                      signal through the plug-in and draws the editor (build/demo/)
#   make dist          builds the plug-in for Linux and both Windows builds and packs it with
#                      the program, the README and the licences into build/dist/
#   make test          installs what is missing, then builds and runs every stage below in
#                      turn, and ends with a summary; fails when any stage fails
#   make test-STAGE    one stage: linux, linux-asan, linux-tsan, win32, win64, imports, fuzz
#   make bench         builds the linux, win32 and win64 presets, runs every Linux benchmark
#                      program, then the host benchmark of each Windows build under Wine
#                      (processing call times with the plug-in's editor closed and open),
#                      and `varnel live` through the ASIO test driver of each Windows build
#
# JOBS: parallel jobs of the builds, the tests and the fuzzing (all cores by default);
# FUZZ_TIME: seconds of fuzzing per target; BENCH_ARGS: passed to every Linux benchmark
# program; HOST_BENCH_ARGS: passed to the Windows host benchmark (e.g. --blocks 50000).
JOBS ?= $(shell nproc)
FUZZ_TIME ?= 30
BENCH_ARGS ?=
HOST_BENCH_ARGS ?=

SHELL := bash
.SHELLFLAGS := -euo pipefail -c

# Stages of `make test`, in the order they run.
STAGES := linux linux-asan linux-tsan win32 win64 imports fuzz
CTEST_PRESETS := linux linux-asan win32 win64
PRESETS := $(CTEST_PRESETS) fuzz
LOGS := build/logs

.PHONY: all deps build demo dist test bench clean $(PRESETS:%=build-%) $(STAGES:%=test-%)

all: build

# `make test` runs it once for all stages (DEPS_DONE=1 in the stages' own make).
deps:
	@if [ -z "$(DEPS_DONE)" ]; then bash tools/install-deps.sh; fi

# build-PRESET: configures and builds one preset in build/PRESET.
$(PRESETS:%=build-%): build-%: deps
	cmake --preset $* --log-level=WARNING
	cmake --build --preset $* -j $(JOBS)

build: build-linux

demo: build-linux
	@mkdir -p build/demo
	./build/linux/tools/varnel/varnel render -o build/demo/demo.wav
	./build/linux/tools/varnel/varnel editor --png build/demo/editor.png

# The three plug-in binaries and the LV2 bundle, the program (Linux, and varnel.exe for both
# Windows builds), the README and the licences, in one archive.
DIST_NAME := varnel-$(shell awk '/^project.Varnel VERSION/ { print $$3 }' CMakeLists.txt)
dist: build-linux build-win32 build-win64
	@rm -rf build/dist && mkdir -p build/dist/$(DIST_NAME)/{linux-x64,windows-x86,windows-x64,licences}
	strip --strip-unneeded -o build/dist/$(DIST_NAME)/linux-x64/varnel.so build/linux/plugin/varnel.so
	strip -o build/dist/$(DIST_NAME)/linux-x64/varnel build/linux/tools/varnel/varnel
	@# The LV2 bundle as built, its modules stripped.
	mkdir -p build/dist/$(DIST_NAME)/linux-x64/varnel.lv2
	for f in build/linux/lv2/varnel.lv2/*; do \
	  case $$f in \
	    *.so) strip --strip-unneeded -o build/dist/$(DIST_NAME)/linux-x64/varnel.lv2/$${f##*/} $$f ;; \
	    *) cp $$f build/dist/$(DIST_NAME)/linux-x64/varnel.lv2/ ;; \
	  esac; \
	done
	i686-w64-mingw32-strip -o build/dist/$(DIST_NAME)/windows-x86/varnel.dll build/win32/plugin/varnel.dll
	x86_64-w64-mingw32-strip -o build/dist/$(DIST_NAME)/windows-x64/varnel.dll build/win64/plugin/varnel.dll
	i686-w64-mingw32-strip -o build/dist/$(DIST_NAME)/windows-x86/varnel.exe build/win32/tools/varnel/varnel.exe
	x86_64-w64-mingw32-strip -o build/dist/$(DIST_NAME)/windows-x64/varnel.exe build/win64/tools/varnel/varnel.exe
	cp README.md build/dist/$(DIST_NAME)/
	cp LICENSE build/dist/$(DIST_NAME)/licences/Varnel.txt
	cp art/fonts/LICENSE build/dist/$(DIST_NAME)/licences/DejaVu-fonts.txt
	tar -C build/dist -czf build/dist/$(DIST_NAME).tar.gz $(DIST_NAME)
	@echo "dist: build/dist/$(DIST_NAME).tar.gz"

# The test programs of a preset through CTest (the Windows ones under Wine, cmake/wine-run.sh).
$(CTEST_PRESETS:%=test-%): test-%: build-%
	ctest --preset $* -j $(JOBS)

# ThreadSanitizer on the test programs that run more than one thread. The paint lock's
# timed wait (pthread_mutex_clocklock) is not seen by this ThreadSanitizer, which then takes
# its unlock for a misuse: mutex misuse reports are off, data races are still reported.
# The programs with a rig run inside it: the plug-in's host tests and the Linux editor's on an
# X server of their own (tests/rigs/with-xvfb.sh), so that their editor cases open real X11
# windows; the JACK back end's cases beside a JACK server of their own (with-jack.sh).
TSAN_TESTS := test_threads test_deline test_pal test_win test_app test_app_state test_live
TSAN_RIG_TESTS := test_plugin_host test_x11_editor test_rts_jack
TSAN_OPTS := halt_on_error=1 second_deadlock_stack=1 report_mutex_bugs=0
# Each program runs in about a minute at most; one that hangs is ended after TSAN_LIMIT
# seconds and fails the stage with status 124, instead of holding up the whole run.
TSAN_LIMIT := 600
TSAN_ENV = TSAN_OPTIONS="$(TSAN_OPTS)" timeout -k 10 $(TSAN_LIMIT)
TSAN_RUN = $(TSAN_ENV) bash tests/rigs/$(1) ./build/linux-tsan/tests/$(2)
test-linux-tsan: deps
	cmake --preset linux-tsan --log-level=WARNING
	cmake --build --preset linux-tsan -j $(JOBS) $(TSAN_TESTS:%=--target %) \
	  $(TSAN_RIG_TESTS:%=--target %)
	@for t in $(TSAN_TESTS); do \
	  echo "tsan: $$t"; \
	  $(TSAN_ENV) ./build/linux-tsan/tests/$$t; \
	done
	$(call TSAN_RUN,with-xvfb.sh,test_plugin_host)
	$(call TSAN_RUN,with-xvfb.sh,test_x11_editor) --gtest_filter='X11Editor.MetersMove*:X11Editor.OpenAndCloseWhileProcessing:X11Editor.TwoEditors*:X11EditorServer.*'
	$(call TSAN_RUN,with-jack.sh,test_rts_jack) --gtest_filter='JackNoLibrary.*:JackRig.*'

# The Windows binaries import only DLLs that Windows ships.
test-imports: build-win32 build-win64
	bash tools/check-imports.sh build/win32 build/win64

# Every fuzz target, all at once, for FUZZ_TIME seconds each, from an empty corpus in a
# temporary folder (plus fuzz/corpus/NAME/ as seeds and fuzz/NAME.dict, where they exist).
# A crash, a leak, a sanitizer report, a slow input or running out of memory fails it; the
# input that did is kept in build/fuzz/artifacts/ and the output in build/fuzz/logs/.
test-fuzz: build-fuzz
	@targets=$$(find build/fuzz/fuzz -maxdepth 1 -type f -name 'fuzz_*' -executable 2>/dev/null | sort); \
	if [ -z "$$targets" ]; then \
	  echo "fuzz: no fuzz targets in build/fuzz/fuzz"; \
	  echo "fuzz: 0 passed, 0 failed"; \
	  exit 0; \
	fi; \
	corpus=$$(mktemp -d); \
	trap 'rm -rf "$$corpus"' EXIT; \
	rm -rf build/fuzz/logs; \
	mkdir -p build/fuzz/logs build/fuzz/artifacts; \
	names=(); pids=(); \
	for t in $$targets; do \
	  n=$${t##*/fuzz_}; \
	  mkdir -p "$$corpus/$$n"; \
	  args=(-max_total_time=$(FUZZ_TIME) -timeout=25 -rss_limit_mb=4096 -print_final_stats=1 \
	        -artifact_prefix=$(CURDIR)/build/fuzz/artifacts/$$n-); \
	  if [ -f fuzz/$$n.dict ]; then args+=(-dict=fuzz/$$n.dict); fi; \
	  dirs=("$$corpus/$$n"); \
	  if [ -d fuzz/corpus/$$n ]; then dirs+=(fuzz/corpus/$$n); fi; \
	  echo "fuzz: $$t for $(FUZZ_TIME) s"; \
	  "$$t" "$${args[@]}" "$${dirs[@]}" >build/fuzz/logs/$$n.log 2>&1 </dev/null & \
	  names+=("$$n"); pids+=($$!); \
	done; \
	passed=0; failed=0; \
	for i in "$${!pids[@]}"; do \
	  n=$${names[$$i]}; status=0; \
	  wait "$${pids[$$i]}" || status=$$?; \
	  runs=$$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' build/fuzz/logs/$$n.log); \
	  cov=$$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\).*/\1/p' build/fuzz/logs/$$n.log); \
	  if [ "$$status" -eq 0 ] && [ -n "$$runs" ]; then \
	    echo "fuzz: $$n passed: $$runs runs, coverage $${cov:-?}"; \
	    passed=$$((passed + 1)); \
	  else \
	    echo "fuzz: $$n FAILED (exit status $$status); the last lines of build/fuzz/logs/$$n.log:"; \
	    tail -n 60 build/fuzz/logs/$$n.log; \
	    failed=$$((failed + 1)); \
	  fi; \
	done; \
	echo "fuzz: $$passed passed, $$failed failed"; \
	[ "$$failed" -eq 0 ]

# Runs every stage even when one fails, logging each to build/logs/STAGE.log, then prints
# each stage's result, time and counts, and the total on the last line.
test: deps
	@mkdir -p $(LOGS); \
	rm -f $(LOGS)/*.log $(LOGS)/*.result; \
	start=$$(date +%s); \
	for s in $(STAGES); do \
	  echo "==== make test: stage $$s"; \
	  t0=$$(date +%s); \
	  if $(MAKE) --no-print-directory DEPS_DONE=1 test-$$s 2>&1 | tee $(LOGS)/$$s.log; \
	  then r=passed; else r=FAILED; fi; \
	  echo "$$r $$(( $$(date +%s) - t0 ))" >$(LOGS)/$$s.result; \
	done; \
	total_passed=0; total_failed=0; bad=0; \
	echo; \
	echo "==== make test: summary (logs in $(LOGS)/)"; \
	for s in $(STAGES); do \
	  read -r r secs <$(LOGS)/$$s.result; \
	  counts=$$(sed -n \
	    -e 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$$/ctest \1 \2/p' \
	    -e 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\.$$/gtest-passed \1/p' \
	    -e 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:$$/gtest-failed \1/p' \
	    -e 's/^[a-z-]*: \([0-9]*\) passed, \([0-9]*\) failed$$/plain \1 \2/p' \
	    $(LOGS)/$$s.log); \
	  p=0; f=0; \
	  while read -r kind a b; do \
	    case $$kind in \
	      ctest) p=$$((b - a)); f=$$a ;; \
	      gtest-passed) p=$$((p + a)) ;; \
	      gtest-failed) f=$$((f + a)) ;; \
	      plain) p=$$a; f=$$b ;; \
	    esac; \
	  done <<<"$$counts"; \
	  if [ "$$r" != passed ]; then bad=$$((bad + 1)); if [ "$$f" -eq 0 ]; then f=1; fi; fi; \
	  total_passed=$$((total_passed + p)); total_failed=$$((total_failed + f)); \
	  printf '  %-11s %-7s %5d s   %d passed, %d failed\n' "$$s" "$$r" "$$secs" "$$p" "$$f"; \
	done; \
	secs=$$(( $$(date +%s) - start )); \
	echo "  $$bad of $(words $(STAGES)) stages failed; wall time $$((secs / 60)) min $$((secs % 60)) s"; \
	echo "total: $$total_passed passed, $$total_failed failed"; \
	[ "$$bad" -eq 0 ]

bench: build-linux build-win32 build-win64
	@progs=$$(find build/linux/bench -maxdepth 1 -type f -name 'bench_*' -executable 2>/dev/null | sort); \
	if [ -z "$$progs" ]; then echo "bench: no benchmark programs in build/linux/bench"; exit 0; fi; \
	for p in $$progs; do echo "==== $$p"; "$$p" $(BENCH_ARGS); done
	@echo "==== the pitch shifter's speed targets"
	@bash tools/bench-voices.sh build/linux/bench/bench_shift
	@echo "==== the application beside Calf's Multi Chorus"
	@bash tools/bench-app.sh build/linux/bench/bench_app
	@echo "==== varnel render: 10 minutes beside the old program, dithered, resampled"
	@bash tools/bench-render.sh build/linux/tools/varnel/varnel build/linux/plugin/varnel.so
	@for w in win32 win64; do \
	  echo "==== build/$$w/bench/bench_host_rt.exe under Wine"; \
	  bash cmake/wine-run.sh build/$$w/bench/bench_host_rt.exe build/$$w/plugin/varnel.dll \
	    $(HOST_BENCH_ARGS); \
	done
	@echo "==== the LV2 bundle beside the LV2 peers (bench_lv2)"; bash tools/bench-lv2.sh build/linux
	@echo "==== varnel live through the ASIO test driver under Wine, 10 s per buffer size"
	@bash tools/bench-asio.sh 10 build/win32 build/win64

# The presets' build trees only: build/ may hold others' trees too.
clean:
	rm -rf $(PRESETS:%=build/%) build/linux-tsan $(LOGS)
