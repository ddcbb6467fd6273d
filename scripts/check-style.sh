#!/usr/bin/env bash
# Checks the source tree's rules that the compiler does not:
#   format        every C++ file is as clang-format (the repository's .clang-format) leaves it;
#   dependencies  each src/ folder includes only the folders it may depend on (its README
#                 says which), the plain-C++ folders include no Qt, and nothing under src/
#                 includes anything from tools/ or tests/; and within the window: of its
#                 role folders only src/ui/mainwindow/ includes the form's header, the live view includes
#                 nothing of the analysis, no role folder includes the workspace (src/ui/workspace/
#                 stands on the panels and the form, never the other way round), and src/session
#                 includes no Qt Gui or Widgets header (it must run without a display).
# Usage: check-style.sh format|dependencies|all   (run from anywhere)
set -euo pipefail
cd "$(dirname "$0")/.."

check_format() {
    local files
    mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' \
                                      'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h')
    clang-format --dry-run -Werror "${files[@]}"
    echo "format: ${#files[@]} files clean"
}

# Folders each src/ folder may include (its own included), and whether it may use Qt.
declare -A allowed=(
    [protocol]="protocol"
    [sensor]="sensor"
    [pipeline]="pipeline sensor"
    [analysis]="analysis pipeline sensor"
    [link]="link protocol pipeline sensor"
    [serial]="serial"
    [timing]="timing"
    [sim]="sim sensor protocol"
    [session]="session link protocol pipeline sensor serial timing sim"
    [export]="export link protocol pipeline sensor"
    [ui]="ui session analysis link protocol pipeline sensor serial timing sim export"
    [app]="app ui session analysis link protocol pipeline sensor serial timing sim"
    [monitor]="monitor session analysis link protocol pipeline sensor serial timing sim"
)
declare -A qt=([serial]=1 [timing]=1 [session]=1 [ui]=1 [app]=1 [monitor]=1 [export]=1)

check_dependencies() {
    local bad=0 folder file inc target
    for folder in "${!allowed[@]}"; do
        while IFS= read -r file; do
            while IFS= read -r inc; do
                target=${inc%%/*}
                if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
                    echo "$file: includes \"$inc\" (src/$folder may use: ${allowed[$folder]})"
                    bad=1
                fi
            done < <(grep -oE '^#include "[^"]+"' "$file" | sed -E 's/#include "(.*)"/\1/')
            if [[ -z "${qt[$folder]:-}" ]] && grep -qE '^#include <Q' "$file"; then
                echo "$file: includes Qt (src/$folder is plain C++)"
                bad=1
            fi
        done < <(git ls-files "src/$folder/*.cpp" "src/$folder/*.h")
    done
    check_window_rules || bad=1
    [ "$bad" -eq 0 ] && echo "dependencies: every src/ folder keeps to its own"
    return "$bad"
}

check_window_rules() {
    local bad=0 file inc header qtinc
    while IFS= read -r file; do
        case "$file" in src/ui/mainwindow/*) continue ;; esac  # the form's own files
        if grep -qE '^#include "ui/mainwindow/MainFrm.h"' "$file"; then
            echo "$file: includes the form's header (only src/ui/mainwindow/ may; talk to the form by signals)"
            bad=1
        fi
    done < <(git ls-files 'src/ui/*/*.cpp' 'src/ui/*/*.h')
    while IFS= read -r file; do
        if grep -qE '^#include "ui/analysis/' "$file"; then
            echo "$file: the live view includes the analysis (it draws what others hand it through its hook)"
            bad=1
        fi
    done < <(git ls-files 'src/ui/liveview/*.cpp' 'src/ui/liveview/*.h')
    while IFS= read -r file; do
        case "$file" in src/ui/workspace/*) continue ;; esac  # the workspace's own files
        if grep -qE '^#include "ui/workspace/' "$file"; then
            echo "$file: includes the workspace (only src/ui/workspace/ and src/app may; it is a front end on top of the panels)"
            bad=1
        fi
    done < <(git ls-files 'src/ui/*.cpp' 'src/ui/*.h')
    qtinc=$(qmake6 -query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
    while IFS= read -r file; do
        while IFS= read -r header; do
            if [[ "$header" == QtGui/* || "$header" == QtWidgets/* || "$header" == QtOpenGL* ||
                  -e "$qtinc/QtGui/$header" || -e "$qtinc/QtWidgets/$header" ]]; then
                echo "$file: includes <$header> (src/session uses Qt Core and SerialPort only)"
                bad=1
            fi
        done < <(grep -oE '^#include <Q[^>]+>' "$file" | sed -E 's/#include <(.*)>/\1/')
    done < <(git ls-files 'src/session/*.cpp' 'src/session/*.h')
    return "$bad"
}

case "${1:-all}" in
    format) check_format ;;
    dependencies) check_dependencies ;;
    all) check_format && check_dependencies ;;
    *) echo "usage: $0 format|dependencies|all" >&2; exit 2 ;;
esac
