#!/usr/bin/env bash
# Runs the front end on generated valid programs of the given sizes in MB
# (default: 10 100), outline to /dev/null, and reports time and peak memory.
#   scripts/big_input.sh [MB...]
source "$(dirname "$0")/setup.sh"
ensure_packages time
build_tree "$BUILD" -DCMAKE_BUILD_TYPE=Release

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Functions of loops, conditions, arrays and calls, as many as fill the size.
generate() {
    awk -v bytes="$(($1 * 1000000))" 'BEGIN {
        print "int data[1024];"
        for (n = 0; written < bytes; n++) {
            f = sprintf("int f%d(int a[], int n) {\n  int i = 0, s = %d;\n  while (i < n) {\n" \
                "    if (a[i] %% 2 == 0 && i > 0) s = s + a[i] * (i - 1);\n    else s = s - a[i] / 3;\n" \
                "    i = i + 1;\n  }\n  return s;\n}\n", n, n)
            printf "%s", f
            written += length(f)
        }
        print "int main() {\n  return f0(data, 1024);\n}"
    }'
}

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100)
printf '%8s %10s %12s %12s\n' "MB" "seconds" "peak MB" "peak MB/MB"
for size in "${sizes[@]}"; do
    generate "$size" > "$WORK/big.sy"
    bytes=$(stat -c %s "$WORK/big.sy")
    /usr/bin/time -f '%e %M' -o "$WORK/time" "$BUILD/sysy-frontend" "$WORK/big.sy" > /dev/null
    read -r seconds kib < "$WORK/time"
    awk -v b="$bytes" -v s="$seconds" -v k="$kib" \
        'BEGIN { printf "%8.1f %10.2f %12.0f %12.1f\n", b / 1e6, s, k / 1024, k / 1024 / (b / 1e6) }'
    rm -f "$WORK/big.sy"
done
