# Common flags, dependencies and helpers for every area.

add_compile_options(-Wall -Wextra)
# g++ 12 reports -Wrestrict inside libstdc++'s own string concatenation when
# it inlines operator+ at -O2/-O3 (a known false positive of that release).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(SALTRUN_SANITIZE OR SALTRUN_FUZZ)
  set(sanitizers address,undefined)
  if(SALTRUN_FUZZ)
    # Instrument everything the fuzzers link, so coverage reaches the parsers.
    # With SALTRUN_SANITIZE as well, one build serves the tests and the
    # fuzzers: the coverage hooks cost the tests about a tenth more time, a
    # second build of every library minutes.
    set(sanitizers fuzzer-no-link,${sanitizers})
  endif()
  add_compile_options(-fsanitize=${sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# Shared libraries are linked with every symbol resolved, so a missing one is
# a link error and not a failure at load time. Not in the fuzz build: clang
# puts the sanitizer runtime into the programs only, so a library's
# references to it stay open until it is loaded; the same holds for clang's
# sanitizer builds.
if(SALTRUN_FUZZ OR (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (SALTRUN_SANITIZE OR SALTRUN_TSAN)))
  set(SALTRUN_NO_UNDEFINED "")
else()
  set(SALTRUN_NO_UNDEFINED -Wl,--no-undefined)
endif()
if(SALTRUN_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# Sanitizer reports need file and line of each frame, not variables and
# types: line tables only make the instrumented objects much quicker to
# compile and link. (Placed after the build type's -g, so they win.)
if(SALTRUN_SANITIZE OR SALTRUN_TSAN OR SALTRUN_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only)
  else()
    add_compile_options(-g1)
  endif()
endif()

# A compiler cache, where installed, makes repeated builds of the three
# configurations cheap.
find_program(SALTRUN_CCACHE ccache)
if(SALTRUN_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${SALTRUN_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${SALTRUN_CCACHE})
endif()

# lld links the hundred test programs in about half the default linker's time.
find_program(SALTRUN_LLD ld.lld)
if(SALTRUN_LLD)
  add_link_options(-fuse-ld=lld)
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_package(Fontconfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(VORBISIDEC REQUIRED IMPORTED_TARGET vorbisidec)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
if(SALTRUN_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  enable_testing()
endif()
if(SALTRUN_BENCH)
  find_package(benchmark REQUIRED)
  pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
endif()

# Hot raster and mixing code: g++ 12 vectorises only at -O3. Source
# properties hold per folder, and a sub-folder's files may belong to a
# library made in a parent folder: the option is set in this folder and in
# every folder above it.
function(saltrun_hot_sources)
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  while(NOT folder STREQUAL PROJECT_SOURCE_DIR)
    get_filename_component(folder ${folder} DIRECTORY)
    list(APPEND folders ${folder})
  endwhile()
  set(files)
  foreach(file ${ARGN})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND files ${file})
  endforeach()
  set_source_files_properties(${files} DIRECTORY ${folders} PROPERTIES COMPILE_OPTIONS "-O3")
endfunction()

# A test's own sources are mostly GoogleTest macros and instantiations:
# optimising them buys nothing the code under test does not already have.
# Instrumented, they compile in half the time at -O0; uninstrumented, -O1
# still keeps the warnings that need the optimiser's flow analysis.
if(SALTRUN_SANITIZE OR SALTRUN_TSAN)
  set(SALTRUN_TEST_OPTIMIZATION -O0)
else()
  set(SALTRUN_TEST_OPTIMIZATION -O1)
endif()

# saltrun_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [TIMEOUT <s>] [TEST_FILTER <filter>])
# One GoogleTest executable; each test case becomes its own CTest test.
# Label "threaded" marks tests that the ThreadSanitizer pass runs.
function(saltrun_test name)
  if(NOT SALTRUN_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "TIMEOUT;TEST_FILTER" "SOURCES;LIBS;LABELS" ${ARGN})
  foreach(label ${T_LABELS})
    if(label IN_LIST SALTRUN_SKIP_TEST_LABELS)
      return()
    endif()
  endforeach()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} saltrun_test_support GTest::gtest GTest::gtest_main
                        Threads::Threads)
  # The code under test keeps its build's optimisation; the test's own
  # sources, mostly GoogleTest macros, compile at -O3 for nothing (about 40%
  # of their compile time).
  target_compile_options(${name} PRIVATE ${SALTRUN_TEST_OPTIMIZATION})
  if(TARGET saltrun_test_pch)
    target_precompile_headers(${name} REUSE_FROM saltrun_test_pch)
  endif()
  # The environment rides on the test command: gtest_discover_tests splits a
  # list-valued property such as ENVIRONMENT into separate arguments, and an
  # empty LABELS shifts every later property by one.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env SALTRUN_BACKEND=headless SALTRUN_SOURCE_DIR=${PROJECT_SOURCE_DIR})
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS ${T_LABELS})  # one label per test executable
  endif()
  if("threaded" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY SALTRUN_THREADED_TARGETS ${name})
  endif()
  # End-to-end cases each start a virtual X server and drive it with
  # xdotool; two at once race for display numbers and windows.
  if("e2e" IN_LIST T_LABELS)
    list(APPEND properties RESOURCE_LOCK xserver)
  endif()
  # TEST_FILTER (a GoogleTest filter such as "-Inside.*") leaves out cases
  # that only another case runs.
  set(filter)
  if(T_TEST_FILTER)
    set(filter TEST_FILTER ${T_TEST_FILTER})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    ${filter}
    PROPERTIES ${properties})
endfunction()

# saltrun_fuzzer(<name> SOURCES <files...> LIBS <targets...> CORPUS <dir> [MAX_LEN <bytes>])
# With SALTRUN_FUZZ (clang) a libFuzzer binary that the fuzz pass runs for a
# bounded time, and that a build with tests also runs once over its seeds as a
# test; otherwise a plain driver that replays the seed corpus as a test, so
# every build checks the harness on its seeds. MAX_LEN raises the fuzz
# pass's input size for parsers whose faults need large inputs.
function(saltrun_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;MAX_LEN" "SOURCES;LIBS" ${ARGN})
  if(SALTRUN_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    set_property(GLOBAL APPEND PROPERTY SALTRUN_FUZZERS "${name}|${F_CORPUS}|${F_MAX_LEN}")
    set_property(GLOBAL APPEND PROPERTY SALTRUN_FUZZER_TARGETS ${name})
    if(SALTRUN_TESTS)
      # The seeds once each, as the replay driver of the other builds does.
      add_test(NAME ${name}.seeds COMMAND ${name} -runs=0 ${F_CORPUS})
      set_tests_properties(${name}.seeds PROPERTIES LABELS "fuzz" TIMEOUT 300)
    endif()
  elseif(SALTRUN_TESTS)
    add_executable(${name}_replay ${F_SOURCES})
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS} saltrun_fuzz_replay)
    add_test(NAME ${name}.seeds COMMAND ${name}_replay ${F_CORPUS})
    set_tests_properties(${name}.seeds PROPERTIES LABELS "fuzz" TIMEOUT 300)
  endif()
endfunction()

# Every program and tool lands in bin/ so tests and scripts find them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

# The fuzz pass reads the list of fuzzers and their corpora from here; the
# target `fuzzers` builds them all. Called once, after every folder.
function(saltrun_write_fuzzer_list)
  get_property(list GLOBAL PROPERTY SALTRUN_FUZZERS)
  string(REPLACE ";" "\n" text "${list}")
  file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${text}\n")
  get_property(targets GLOBAL PROPERTY SALTRUN_FUZZER_TARGETS)
  add_custom_target(fuzzers)
  if(targets)
    add_dependencies(fuzzers ${targets})
  endif()
endfunction()

# The target `threaded_tests` builds every test labelled "threaded": the
# ThreadSanitizer pass builds only those. Called once, after every folder.
function(saltrun_add_threaded_tests_target)
  get_property(threaded GLOBAL PROPERTY SALTRUN_THREADED_TARGETS)
  add_custom_target(threaded_tests)
  if(threaded)
    add_dependencies(threaded_tests ${threaded})
  endif()
endfunction()
# Installed layout (cmake --install, the .deb). The game, its launcher,
# libTransport.so and the install hook share one program folder: the launcher
# starts the game that lies beside it, and the game finds the library there
# through $ORIGIN. The command saltrun is a link to the launcher. The Debian
# package puts the folder under lib/games and the command in games/, as
# Debian does with games. Each folder installs its own targets:
#   runner/     runner                  -> ${SALTRUN_PROGRAM_DIR}, link ${SALTRUN_COMMAND_DIR}/saltrun
#   setup/      libKVSetup.so           -> ${SALTRUN_PROGRAM_DIR}
#   game        saltrun                 -> ${SALTRUN_PROGRAM_DIR}, INSTALL_RPATH "$ORIGIN"
#   transport/  libTransport.so         -> ${SALTRUN_PROGRAM_DIR}
#   server/     saltrun-server          -> ${CMAKE_INSTALL_BINDIR}
#   installer/  saltrun-install         -> ${SALTRUN_PROGRAM_DIR}, link ${SALTRUN_COMMAND_DIR}/saltrun-install
#   assets/desktop/  menu entry, icons, metainfo, man pages
include(GNUInstallDirs)
set(SALTRUN_PROGRAM_DIR lib/saltrun CACHE STRING "Program folder of the game, under the install prefix")
set(SALTRUN_COMMAND_DIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Folder of the saltrun command, under the install prefix")
include(SaltrunSkins)
include(SaltrunResources)
