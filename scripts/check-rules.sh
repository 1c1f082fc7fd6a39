#!/usr/bin/env bash
# Fails when a rule the code keeps in one function is written out by hand again (run by the
# tests): splitting a lib id at its ":" (LibId, model/libid.h) and building or splitting the BOM
# group key class "|" value (bomGroupKey, model/partkeys.h). A line that splits some other text
# at a ":" or builds some other key with a "|" says so in a comment ("not a lib id", "not a BOM
# key"). Two more have no exemption: a method called by its name through invokeMethod (neither the
# compiler nor the layer check sees such a call: call through a pointer to member or a functor),
# and a URL handed to the desktop other than through the checked opener (panels/weburl.h).
# Usage: check-rules.sh [source root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
[[ -d src ]] || { echo "no src folder in $root"; exit 1; }

colon="(QLatin1Char\\(':'\\)|QChar\\(':'\\)|u':'|':'|\"[^\"]*:\")"
bar="(QLatin1Char\\('\\|'\\)|QChar\\('\\|'\\)|u'\\|'|'\\|'|\"\\|\")"
problems=0

# check <rule> <file holding the rule> <exempting comment> <pattern>
check() {
    local rule=$1 home=$2 marker=$3 pattern=$4 hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' "$pattern" src | grep -v "^$home:" | grep -v "$marker" || true)
    if [[ -n $hits ]]; then
        while IFS= read -r hit; do
            echo "${hit%%:*}:$(cut -d: -f2 <<<"$hit"): $rule"
            problems=$((problems + 1))
        done <<<"$hits"
    fi
}

check "splits a lib id by hand (use LibId)" src/model/libid.cpp "not a lib id" \
    "(indexOf|lastIndexOf|section|split|splitRef|tokenize)\\([[:space:]]*$colon"
check "tests a lib id's library by hand (use LibId)" src/model/libid.cpp "not a lib id" \
    "(startsWith|endsWith)\\([^;]*\\+[[:space:]]*$colon[[:space:]]*\\)"
check "builds a BOM group key by hand (use bomGroupKey)" src/model/partkeys.cpp "not a BOM key" \
    "\\+[[:space:]]*$bar[[:space:]]*\\+|(QStringLiteral|QLatin1String|QString)\\(\"\\|\"\\)"
check "splits a BOM group key by hand" src/model/partkeys.cpp "not a BOM key" \
    "(split|section)\\([[:space:]]*$bar"
check "calls a method by its name (call it through a pointer to member or a functor)" - \
    "a method by name is never exempt" \
    "invokeMethod\\([^,;]*,[[:space:]]*\""
check "opens a URL without the checked opener (use openDatasheetUrl or openLocalFolder)" src/panels/weburl.cpp \
    "the checked opener is never bypassed" \
    "QDesktopServices::openUrl"

if ((problems > 0)); then
    echo "$problems hand-written rule(s)"
    exit 1
fi
