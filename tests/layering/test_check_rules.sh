#!/usr/bin/env bash
# The rule check on small planted trees: each row is one line in a source file that the check
# must pass or fail, and a failing row must name the file and the rule.
# Usage: test_check_rules.sh <check-rules.sh>
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect <pass|fail> <file under src> <line> [text the report must hold]
expect() {
    local want=$1 file=$2 line=$3 text=${4:-} tree out status
    tree=$(mktemp -d "$work/tree.XXXXXX")
    mkdir -p "$tree/src/model" "$(dirname "$tree/src/$file")"
    echo 'const qsizetype colon = text.indexOf(QLatin1Char(':'));' > "$tree/src/model/libid.cpp"
    echo "return cls + QLatin1Char('|') + value;" > "$tree/src/model/partkeys.cpp"
    echo "$line" >> "$tree/src/$file"
    out=$("$check" "$tree" 2>&1)
    status=$?
    if [[ $want == pass && $status -ne 0 ]] || [[ $want == fail && $status -eq 0 ]]; then
        echo "FAIL '$line' in $file: expected $want, got status $status: $out"
        failures=$((failures + 1))
    elif [[ -n $text && $out != *"$text"* ]]; then
        echo "FAIL '$line' in $file: report lacks '$text': $out"
        failures=$((failures + 1))
    fi
}

expect pass io/a.cpp 'const LibId id = LibId::parse(c.symbolRef);'
expect fail io/a.cpp "const qsizetype colon = id.indexOf(QLatin1Char(':'));" 'src/io/a.cpp:1: splits a lib id by hand'
expect fail bom/b.h "return id.mid(id.lastIndexOf(QLatin1Char(':')) + 1);" 'src/bom/b.h:1: splits a lib id'
expect fail panels/c.cpp "const QString nick = id.section(QLatin1Char(':'), 0, 0);" 'src/panels/c.cpp:1'
expect fail canvas/d.cpp 'const QStringList parts = id.split(u'"':'"');' 'splits a lib id'
expect fail symbols/e.cpp "if (key.startsWith(stem + QLatin1Char(':')))" 'tests a lib id'
expect pass panels/f.cpp "separator = t.indexOf(QLatin1Char(':')); // a pin reference, not a lib id"
expect pass io/g.cpp 'name.indexOf(QLatin1String("::"));'
expect pass mainwindow/h.cpp "const QString key = componentGroupKey(c);"
expect fail mainwindow/h.cpp "const QString key = c.cls + QLatin1Char('|') + c.value;" \
    'src/mainwindow/h.cpp:1: builds a BOM group key by hand'
expect fail bom/i.cpp 'row.groupKey = QStringLiteral("|");' 'builds a BOM group key'
expect fail symbols/j.cpp "const QStringList parts = key.split(QLatin1Char('|'), Qt::KeepEmptyParts);" \
    'splits a BOM group key'
expect pass fetch/k.cpp "return mpn + QLatin1Char('|') + maker; // a cache key, not a BOM key"
expect pass model/l.cpp "const qsizetype bar = field.indexOf(QLatin1Char('|'));"
expect fail guihooks/m.cpp 'QMetaObject::invokeMethod(window, "onBomSymbolEditRequested", Qt::DirectConnection,' \
    'src/guihooks/m.cpp:1: calls a method by its name'
expect fail cli/n.cpp 'QMetaObject::invokeMethod(panel,"openDatasheet");' 'calls a method by its name'
expect pass cli/o.cpp 'QMetaObject::invokeMethod(app, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);'
expect pass mainwindow/p.cpp 'QMetaObject::invokeMethod(this, &MainWindow::onOpen, Qt::QueuedConnection);'
expect fail symedit/q.cpp '            QDesktopServices::openUrl(QUrl(link));' \
    'src/symedit/q.cpp:1: opens a URL without the checked opener'
expect pass panels/weburl.cpp 'return QDesktopServices::openUrl(url);'
expect pass symedit/r.cpp 'openDatasheetUrl(link);'

if ((failures > 0)); then
    exit 1
fi
echo "all rule-check cases behave"
