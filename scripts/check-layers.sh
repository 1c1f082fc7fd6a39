#!/usr/bin/env bash
# Fails when a library includes or links a library above it (run by the tests). Levels, lowest
# first: model; symbols; canvas, io; session, fetch; panels, bom, symedit; mainwindow; cli,
# guihooks; app (the executable's main). A library may use its own level and those below, except
# that cli, the headless modes, uses no widget library (panels, bom, symedit, mainwindow,
# guihooks). phase3 stands alone: it uses no other library, and only mainwindow and cli use it,
# linking its loader (phase3_loader) and never phase3 itself, which would load OpenCV with the
# program instead of with the pipeline's module.
# Usage: check-layers.sh [source root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
[[ -d src ]] || { echo "no src folder in $root"; exit 1; }

{
    # Every library folder, so that a new one must be placed in the order below.
    for dir in src/*/; do
        echo "dir ${dir%/}"
    done
    # Quoted includes of the form "library/header".
    grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' src |
        sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)".*/include \1 \2 \3/' || true
    # The libraries each folder links.
    for cmake in src/*/CMakeLists.txt; do
        sed -nE 's/^[[:space:]]*kelvora_library\([A-Za-z0-9_]+[[:space:]]+LIBS[[:space:]]+([^)]*)\).*/\1/p' "$cmake" |
            tr -s ' \t' '\n' | sed -E "/^$/d; s|^|links $cmake |"
    done
} | awk '
BEGIN {
    n = split("model:0 symbols:1 canvas:2 io:2 session:3 fetch:3 panels:4 bom:4 symedit:4 mainwindow:5 cli:6 guihooks:6 app:7 phase3:-1", pairs, " ")
    for (i = 1; i <= n; ++i) { split(pairs[i], kv, ":"); level[kv[1]] = kv[2] }
    n = split("panels bom symedit mainwindow guihooks", names, " ")
    for (i = 1; i <= n; ++i) widgets[names[i]] = 1
    problems = 0
}
function library(path,    parts) { split(path, parts, "/"); return parts[2] }
# Why `from` may not use `to`; empty when it may.
function whyNot(from, to) {
    if (from == to) return ""
    if (!(to in level)) return to " is no library of the layer order"
    if (from == "phase3") return "phase3 stands alone"
    if (to == "phase3") return (from == "mainwindow" || from == "cli") ? "" : "only mainwindow and cli use phase3"
    if (level[from] < level[to]) return to " sits above " from
    if (from == "cli" && (to in widgets)) return "cli uses no widget library"
    return ""
}
function report(text) { print text; ++problems }
$1 == "dir" {
    if (!(library($2) in level)) report($2 ": not in the layer order of scripts/check-layers.sh")
}
$1 == "include" {
    from = library($2); split($4, parts, "/"); reason = whyNot(from, parts[1])
    if ((from in level) && reason != "") report($2 ":" $3 ": includes \"" $4 "\" (" reason ")")
}
$1 == "links" {
    from = library($2)
    if ($3 == "phase3" && from != "phase3") {
        report($2 ": links phase3 (OpenCV would load with the program; link phase3_loader)")
        next
    }
    to = ($3 == "phase3_loader") ? "phase3" : $3
    # Qt, OpenCV and the other outside libraries are not ours to order.
    if ((from in level) && (to in level) && (r = whyNot(from, to)) != "") report($2 ": links " $3 " (" r ")")
}
END {
    if (problems > 0) { print problems " layering problem(s)"; exit 1 }
}'
