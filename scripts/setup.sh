# Shared set-up for the scripts: install what is missing, then configure and
# build into build/. Sourced, not run.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

# Installs the given Debian packages where they are missing (as root, or
# through sudo).
ensure_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "installing: ${missing[*]}" >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Configures and builds one build tree: build_tree DIR [cmake options...]
build_tree() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)" >&2  # keeps standard output for the program
}

ensure_packages flex libfl-dev bison cmake make gcc g++ libgtest-dev pkg-config libcli11-dev rapidjson-dev
# The code generator and the program's code modes (--emit=llvm, --run, -o)
# build on LLVM 16; without it the rest builds, and those modes say so.
ensure_packages llvm-16-dev
# The playground's WebAssembly core: Emscripten, whose optimiser needs acorn.
ensure_packages emscripten node-acorn
# The playground page's build (cmake/playground.cmake): npm installs CodeMirror
# and esbuild into the build tree.
command -v npm >/dev/null || ensure_packages nodejs npm
