#!/usr/bin/env bash
# Builds the consumer (a later stage in miniature) against the front end in
# one of the ways a stage can take it, and runs it on the bundled program.
# Usage: run.sh MODE BUILD_DIR SOURCE_DIR PREFIX LIBDIR CXX_COMPILER CMAKE_GENERATOR BINARIES_NAME_BUILD
#   Install             installs BUILD_DIR into PREFIX and checks every installed
#                       file: none may name the build or the source tree (the
#                       library and the program are left out when
#                       BINARIES_NAME_BUILD is ON: their debug information and
#                       sanitizer data hold those paths by nature)
#   InstalledPackage    find_package() in PREFIX (which Install filled)
#   InstalledPkgConfig  pkg-config's flags from PREFIX
#   BuildTreePackage    find_package() in BUILD_DIR
#   AddSubdirectory     add_subdirectory(SOURCE_DIR), without GoogleTest
# The consumers, count_nodes and driver_stage, are always compiled with
# poison/FlexLexer.h (an #error) first on their include path. CXXFLAGS and
# LDFLAGS, when set, reach every build.
set -euo pipefail
mode="$1" build="$2" source="$3" prefix="$4" libdir="$5" cxx="$6" generator="$7" binaries_name_build="$8"
here="$(cd "$(dirname "$0")" && pwd)"
poison="$here/poison"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs count_nodes and checks that it wrote exactly its two lines, and nothing
# on standard error: the front end itself writes nothing.
run_count_nodes() {
    local program="$1"
    "$program" "$here/program.sy" >"$work/out" 2>"$work/err" || {
        cat "$work/out" "$work/err" >&2
        fail "count_nodes failed"
    }
    cat "$work/out"
    printf '%s\n' "all 43 node classes counted as expected" "the syntax error came back as a value" >"$work/want"
    cmp -s "$work/out" "$work/want" || fail "count_nodes wrote other lines than its own"
    [ ! -s "$work/err" ] || {
        cat "$work/err" >&2
        fail "count_nodes wrote to standard error"
    }
}

run_driver_stage() {
    "$1" "$here/program.sy" | grep '^driver.h: a tree' || fail "driver_stage failed"
}

# Configures and builds the consumer: consumer_build DIR [cmake options...]
consumer_build() {
    local dir="$1"
    shift
    cmake -S "$here" -B "$dir" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
        -DSYSY_POISON_DIR="$poison" "$@" >"$work/configure.log" 2>&1 || {
        cat "$work/configure.log" >&2
        fail "configuring the consumer failed"
    }
    # A few jobs: this runs beside the rest of the suite.
    cmake --build "$dir" --parallel 4 >"$work/build.log" 2>&1 || {
        cat "$work/build.log" >&2
        fail "building the consumer failed"
    }
}

case "$mode" in
Install)
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    for header in frontend.h recursive_visitor.h node_visitor.h node_lookup.h driver.h parser.hh location.hh; do
        [ -f "$prefix/include/sysy-frontend/$header" ] || fail "$header was not installed"
    done
    checked=0 skipped=0
    while IFS= read -r -d '' file; do
        if [ "$binaries_name_build" = ON ] &&
            { [ "$(head -c 4 "$file")" = $'\x7fELF' ] || [ "$(head -c 7 "$file")" = '!<arch>' ]; }; then
            skipped=$((skipped + 1))
            continue
        fi
        # The prefix lies in the build tree: a file that named its own
        # absolute place would be caught too, and rightly (it could not move).
        for dir in "$build" "$source"; do
            if grep -qF "$dir" "$file"; then
                grep -nF "$dir" "$file" | head -3 >&2 || true
                fail "${file#"$prefix"/} names $dir"
            fi
        done
        checked=$((checked + 1))
    done < <(find "$prefix" -type f -print0)
    if grep -rln '^[[:space:]]*#[[:space:]]*line' "$prefix/include"; then
        fail "installed headers hold #line directives"
    fi
    echo "$checked installed files name neither $build nor $source ($skipped binaries with debug or sanitizer data not read)"
    ;;
InstalledPackage)
    # FlexLexer.h is hidden from the package's own search too (find_path looks
    # only under an empty root), as on a machine without Flex: no header of the
    # package needs it, so the package is found and says nothing of it.
    mkdir -p "$work/no-flex"
    consumer_build "$work/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
        -DSYSY_EXPECTED_PACKAGE_DIR="$prefix/$libdir/cmake/SysYFrontend" -DSYSY_WITH_DRIVER=ON \
        -DCMAKE_FIND_ROOT_PATH="$work/no-flex" -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
    ! grep -q "FlexLexer" "$work/configure.log" || fail "the package spoke of FlexLexer.h"
    run_count_nodes "$work/build/count_nodes"
    run_driver_stage "$work/build/driver_stage"
    # Every installed header compiles with the poisoned FlexLexer.h first on
    # the include path: none includes Flex's header. The code generator's
    # headers also need LLVM's, which its pkg-config file names.
    component_flags=""
    if [ -f "$prefix/$libdir/pkgconfig/sysy-codegen.pc" ]; then
        component_flags="$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags sysy-codegen)"
    fi
    for header in "$prefix/include/sysy-frontend/"*.h; do
        echo "#include <sysy-frontend/$(basename "$header")>" >"$work/header_include.cpp"
        # shellcheck disable=SC2086
        "$cxx" -std=c++17 -fsyntax-only -I"$poison" -I"$prefix/include" $component_flags "$work/header_include.cpp" 2>"$work/err" || {
            cat "$work/err" >&2
            fail "$(basename "$header") does not compile on its own with the poisoned FlexLexer.h"
        }
    done
    echo "every installed header compiles without Flex's header"
    ;;
InstalledPkgConfig)
    command -v pkg-config >/dev/null || fail "pkg-config is not installed"
    # The flags are words to split; the prefix has no spaces in this project's builds.
    flags="$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs sysy-frontend)"
    # shellcheck disable=SC2086
    "$cxx" -std=c++17 -Wall -Wextra ${CXXFLAGS:-} -I"$poison" "$here/count_nodes.cpp" -o "$work/count_nodes" \
        $flags ${LDFLAGS:-}
    run_count_nodes "$work/count_nodes"
    # The runtime library of SysY programs, through its own file: a C
    # program (the C++ driver compiling C keeps one compiler per tree).
    runtime_flags="$(PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig" pkg-config --cflags --libs sysy-runtime)"
    printf '%s\n' '#include <sysy_runtime.h>' \
        'int main(void) { int a[3] = {1, 2, 3}; putarray(3, a); putf("%d %a\n", 42, 1.5); return 0; }' \
        >"$work/runtime_user.c"
    # shellcheck disable=SC2086
    "$cxx" -x c -std=c11 -Wall -Wextra "$work/runtime_user.c" -x none -o "$work/runtime_user" $runtime_flags ${LDFLAGS:-}
    [ "$("$work/runtime_user")" = "$(printf '3: 1 2 3\n42 0x1.8p+0')" ] || fail "the installed runtime wrote: $("$work/runtime_user")"
    echo "a C program links the installed runtime through sysy-runtime.pc"
    ;;
BuildTreePackage)
    consumer_build "$work/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$build" \
        -DSYSY_EXPECTED_PACKAGE_DIR="$build" -DSYSY_WITH_DRIVER=ON
    run_count_nodes "$work/build/count_nodes"
    run_driver_stage "$work/build/driver_stage"
    ;;
AddSubdirectory)
    # No build type: the front end leaves the parent's alone (and builds
    # fastest so). Looking for GoogleTest would fail.
    consumer_build "$work/build" -DSYSY_FRONTEND_SOURCE="$source" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
    run_count_nodes "$work/build/count_nodes"
    # The parent's install holds the parent's program and nothing of the
    # front end's.
    cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
    installed="$(cd "$work/prefix" && find . -type f | sort | tr '\n' ' ')"
    [ "$installed" = "./bin/count_nodes " ] || fail "the parent's install holds: $installed"
    echo "the parent's install holds only its own program"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
