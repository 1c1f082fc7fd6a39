#!/usr/bin/env bash
# The layer check on small planted trees: each row is a source tree the check must pass or fail,
# and a failing row must name the offending file. Usage: test_check_layers.sh <check-layers.sh>
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# plant <tree> <library> <file> <line>: writes one line into src/<library>/<file>.
plant() {
    mkdir -p "$work/$1/src/$2"
    echo "$4" >> "$work/$1/src/$2/$3"
}

# A tree that follows the order: every library, each using the ones it may.
for lib in model symbols canvas io session panels bom fetch symedit mainwindow cli guihooks app phase3; do
    plant template "$lib" "$lib.h" "#pragma once"
done
plant template symbols a.cpp '#include "model/model.h"'
plant template canvas a.cpp '#include "symbols/symbols.h"'
plant template io a.cpp '#include "model/model.h"'
plant template bom a.cpp '#include "fetch/fetch.h"'
plant template mainwindow a.cpp '#include "canvas/canvas.h"'
plant template cli a.cpp '#include "phase3/phase3.h"'
plant template cli b.cpp '#include "session/session.h"'
plant template guihooks a.cpp '#include "mainwindow/mainwindow.h"'
plant template guihooks b.cpp '#include "cli/cli.h"'
plant template app main.cpp '#include "guihooks/guihooks.h"'
plant template model CMakeLists.txt 'kelvora_library(model LIBS Qt6::Core Qt6::Gui)'
plant template canvas CMakeLists.txt 'kelvora_library(canvas LIBS model symbols Qt6::Widgets)'

base() {
    cp -r "$work/template" "$work/$1"
}

# expect <name> pass|fail [text the report must hold]
expect() {
    local name=$1 want=$2 text=${3:-} out status
    out=$("$check" "$work/$name" 2>&1)
    status=$?
    if [[ $want == pass && $status -ne 0 ]] || [[ $want == fail && $status -eq 0 ]]; then
        echo "FAIL $name: expected $want, got status $status: $out"
        failures=$((failures + 1))
    elif [[ -n $text && $out != *"$text"* ]]; then
        echo "FAIL $name: report lacks '$text': $out"
        failures=$((failures + 1))
    fi
}

base clean
expect clean pass

base model_up
plant model_up model project.h '#include "canvas/schematicscene.h"'
expect model_up fail 'src/model/project.h:1: includes "canvas/schematicscene.h" (canvas sits above model)'

base symbols_up
plant symbols_up symbols b.cpp '  #  include "mainwindow/mainwindow.h"'
expect symbols_up fail 'src/symbols/b.cpp:1'

base io_up
plant io_up io b.h '#include "panels/propertydock.h"'
expect io_up fail 'panels sits above io'

base same_level
plant same_level io b.h '#include "canvas/canvas.h"'
expect same_level pass

base phase3_out
plant phase3_out phase3 b.cpp '#include "model/project.h"'
expect phase3_out fail 'phase3 stands alone'

base phase3_in
plant phase3_in symbols b.cpp '#include "phase3/pipeline.h"'
expect phase3_in fail 'only mainwindow and cli use phase3'

# The headless modes reach no widget library, though every one sits below them.
base cli_widgets
plant cli_widgets cli c.cpp '#include "panels/propertydock.h"'
expect cli_widgets fail 'src/cli/c.cpp:1: includes "panels/propertydock.h" (cli uses no widget library)'

base cli_links_window
plant cli_links_window cli CMakeLists.txt 'kelvora_library(cli LIBS model session mainwindow Qt6::Widgets)'
expect cli_links_window fail 'src/cli/CMakeLists.txt: links mainwindow (cli uses no widget library)'

base cli_hooks
plant cli_hooks cli c.cpp '#include "guihooks/guistartup.h"'
expect cli_hooks fail 'cli uses no widget library'

# The pipeline is reached through its loader, which only mainwindow and cli link.
base loader_links
plant loader_links cli CMakeLists.txt 'kelvora_library(cli LIBS model session phase3_loader Qt6::Widgets)'
expect loader_links pass

base phase3_linked
plant phase3_linked mainwindow CMakeLists.txt 'kelvora_library(mainwindow LIBS model panels phase3 Qt6::Widgets)'
expect phase3_linked fail 'src/mainwindow/CMakeLists.txt: links phase3 (OpenCV would load with the program; link phase3_loader)'

base loader_elsewhere
plant loader_elsewhere panels CMakeLists.txt 'kelvora_library(panels LIBS model phase3_loader Qt6::Widgets)'
expect loader_elsewhere fail 'src/panels/CMakeLists.txt: links phase3_loader (only mainwindow and cli use phase3)'

base links_up
plant links_up model CMakeLists.txt 'kelvora_library(model LIBS symbols Qt6::Core)'
expect links_up fail 'src/model/CMakeLists.txt: links symbols'

base unknown
plant unknown extras a.h '#pragma once'
expect unknown fail 'src/extras: not in the layer order'

base commented
plant commented model c.h '// #include "canvas/schematicscene.h" would be wrong here'
expect commented pass

if ((failures > 0)); then
    exit 1
fi
echo "all layer-check cases behave"
