#!/bin/bash
# Checks that the sensor and picture-chain sources compile for arm64 (a Raspberry
# Pi host, say): clang parses each file for aarch64 with no x86 intrinsics header
# reachable. No arm64 system root is needed: the host's C and C++ library headers
# serve, with two glibc headers that choose by processor (the word size and the
# list of stub functions) given for a 64-bit target in an overlay directory.
#
# Arm64Syntax.sh SOURCE_DIR WORK_DIR [CLANG]; exit 77 (skipped) without clang.
set -u
src=$1
work=$2
clang=${3:-$(command -v clang++ || true)}
if [ -z "$clang" ] || ! [ -x "$clang" ]; then
    echo "clang++ is not installed: the arm64 compile check is skipped"
    exit 77
fi
version=$(g++ -dumpversion 2>/dev/null || true)
machine=$(gcc -dumpmachine 2>/dev/null || true)
if [ -z "$version" ] || ! [ -d "/usr/include/c++/$version" ] || ! [ -d "/usr/include/$machine/c++/$version" ]; then
    echo "no host C++ library headers found (g++ $version, $machine): the arm64 compile check is skipped"
    exit 77
fi

overlay=$work/arm64-overlay
mkdir -p "$overlay/gnu" "$overlay/bits"
: >"$overlay/gnu/stubs.h"
printf '#define __WORDSIZE 64\n#define __WORDSIZE_TIME64_COMPAT32 1\n#define __SYSCALL_WORDSIZE 64\n' \
    >"$overlay/bits/wordsize.h"

flags=(--target=aarch64-linux-gnu -fsyntax-only -std=c++20 -Wall -Wextra -Werror -nostdinc++
       -isystem "$overlay" -isystem "/usr/include/c++/$version" -isystem "/usr/include/$machine/c++/$version"
       -isystem "/usr/include/$machine" -isystem /usr/include -I "$src/src")

# The check itself must see an arm64 compiler: no x86 macro, the arm64 one set.
probe=$(printf '#if defined(__x86_64__) || defined(__i386__) || defined(__SSE2__) || !defined(__aarch64__)\n#error not arm64\n#endif\n' |
        "$clang" "${flags[@]}" -x c++ - 2>&1)
if [ -n "$probe" ]; then
    echo "clang does not compile for arm64 here: $probe"
    exit 1
fi

failed=0
count=0
for file in "$src"/src/sensor/*.cpp "$src"/src/pipeline/*.cpp; do
    count=$((count + 1))
    if ! out=$("$clang" "${flags[@]}" "$file" 2>&1); then
        echo "FAILED for arm64: ${file#"$src"/}"
        echo "$out" | head -20
        failed=$((failed + 1))
    fi
done
echo "$count files checked for arm64, $failed failed"
[ "$failed" -eq 0 ]
