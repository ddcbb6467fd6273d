#!/usr/bin/env bash
# Checks the source tree's rules that the compiler does not:
#   format        every C++ file is as clang-format (the repository's .clang-format) leaves it;
#   dependencies  each src/ folder (and python/src) includes only the folders it may depend on (its README
#                 says which), the plain-C++ folders include no Qt, and nothing under src/
#                 includes anything from tools/ or tests/; and within the window: of its
#                 role folders only src/ui/mainwindow/ includes the form's header, the live view includes
#                 nothing of the analysis, no role folder includes the workspace (src/ui/workspace/
#                 stands on the panels and the form, never the other way round), src/session
#                 includes no Qt Gui or Widgets header (it must run without a display), and
#                 within the monitoring service each role folder of src/monitor/ includes only
#                 the folders its README names.
# Usage: check-style.sh format|dependencies|all   (run from anywhere)
set -euo pipefail
cd "$(dirname "$0")/.."

check_format() {
    local files
    mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' \
                                      'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
                                      'python/*.cpp' 'python/*.h')
    clang-format --dry-run -Werror "${files[@]}"
    echo "format: ${#files[@]} files clean"
}

# Folders each src/ folder may include (its own included), and whether it may use Qt.
declare -A allowed=(
    [protocol]="protocol"
    [sensor]="sensor"
    [pipeline]="pipeline sensor"
    [analysis]="analysis pipeline sensor"
    [compose]="compose analysis pipeline sensor fusion"
    [link]="link protocol pipeline sensor"
    [serial]="serial timing"
    [timing]="timing"
    [sim]="sim sensor protocol"
    [fusion]="fusion sensor"
    [session]="session link protocol pipeline sensor serial timing sim fusion"
    [export]="export link protocol pipeline sensor"
    [ui]="ui compose session analysis link protocol pipeline sensor serial timing sim export fusion"
    [app]="app ui compose session analysis link protocol pipeline sensor serial timing sim"
    [monitor]="monitor compose fusion session analysis link protocol pipeline sensor serial timing sim"
    [python]="export session analysis link protocol pipeline sensor serial timing sim"
)
declare -A qt=([compose]=1 [serial]=1 [timing]=1 [session]=1 [ui]=1 [app]=1 [monitor]=1 [export]=1 [python]=1)

# The folder's place in the tree: src/<folder>, or a top folder over the libraries.
FolderPath() {
    case "$1" in python) echo python/src ;; *) echo "src/$1" ;; esac
}

check_dependencies() {
    local bad=0 folder file inc target
    for folder in "${!allowed[@]}"; do
        while IFS= read -r file; do
            while IFS= read -r inc; do
                [[ "$inc" == */* ]] || continue  # a file beside it
                target=${inc%%/*}
                if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
                    echo "$file: includes \"$inc\" ($(FolderPath "$folder") may use: ${allowed[$folder]})"
                    bad=1
                fi
            done < <(grep -oE '^#include "[^"]+"' "$file" | sed -E 's/#include "(.*)"/\1/')
            if [[ -z "${qt[$folder]:-}" ]] && grep -qE '^#include <Q' "$file"; then
                echo "$file: includes Qt ($(FolderPath "$folder") is plain C++)"
                bad=1
            fi
        done < <(git ls-files "$(FolderPath "$folder")/*.cpp" "$(FolderPath "$folder")/*.h")
    done
    check_window_rules || bad=1
    check_monitor_rules || bad=1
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
    while IFS= read -r file; do
        while IFS= read -r header; do
            if [[ "$header" == QtWidgets/* || "$header" == QtOpenGL* || -e "$qtinc/QtWidgets/$header" ]]; then
                echo "$file: includes <$header> (src/compose uses Qt Gui only)"
                bad=1
            fi
        done < <(grep -oE '^#include <Q[^>]+>' "$file" | sed -E 's/#include <(.*)>/\1/')
    done < <(git ls-files 'src/compose/*.cpp' 'src/compose/*.h')
    return "$bad"
}

# Role folders of src/monitor/ and what each may include ("monitor/<folder>/..." by its
# folder name, other src/ folders by theirs); the folders form no cycle.
declare -A monitor_allowed=(
    [config]="config analysis"
    [threads]="threads timing"
    [picture]="picture compose analysis pipeline"
    [reading]="reading config picture compose fusion analysis pipeline protocol"
    [mqtt]="mqtt config threads reading analysis pipeline timing"
    [module]="module config threads reading mqtt picture session analysis link protocol pipeline sensor serial timing sim"
    [http]="http config reading mqtt analysis pipeline"
    [rtsp]="rtsp"
    [service]="service config threads reading mqtt picture module http rtsp session analysis link protocol pipeline sensor serial timing sim"
)
# Headers still included by their former flat name by files that keep it for now
# (forwarding headers are generated for them at build time).
declare -A monitor_flat=([HttpServer.h]=http [MonitorIcon.inc]=http)

check_monitor_rules() {
    local bad=0 file inc folder target rest
    while IFS= read -r file; do
        folder=${file#src/monitor/}
        if [[ "$folder" != */* ]]; then
            echo "$file: every source of the monitoring service belongs to a role folder of src/monitor/"
            bad=1
            continue
        fi
        folder=${folder%%/*}
        if [[ -z "${monitor_allowed[$folder]:-}" ]]; then
            echo "$file: src/monitor/$folder/ is no known role folder (add it to check-style.sh and its README)"
            bad=1
            continue
        fi
        while IFS= read -r inc; do
            target=${inc%%/*}
            if [[ "$target" == monitor ]]; then
                rest=${inc#monitor/}
                if [[ "$rest" == */* ]]; then
                    target=${rest%%/*}
                elif [[ -n "${monitor_flat[$rest]:-}" ]]; then
                    target=${monitor_flat[$rest]}
                else
                    echo "$file: includes \"$inc\" (name it by its role folder, monitor/<folder>/...)"
                    bad=1
                    continue
                fi
            fi
            if [[ " ${monitor_allowed[$folder]} " != *" $target "* ]]; then
                echo "$file: includes \"$inc\" (src/monitor/$folder may use: ${monitor_allowed[$folder]})"
                bad=1
            fi
        done < <(grep -oE '^#include "[^"]+"' "$file" | sed -E 's/#include "(.*)"/\1/')
    done < <(git ls-files 'src/monitor/*.cpp' 'src/monitor/*.h')
    return "$bad"
}

case "${1:-all}" in
    format) check_format ;;
    dependencies) check_dependencies ;;
    all) check_format && check_dependencies ;;
    *) echo "usage: $0 format|dependencies|all" >&2; exit 2 ;;
esac
