#pragma once

#include <QString>

// The headless part lookups. Each runs the event loop until its fetch reports or its safety time
// limit passes, writes its results on standard output and any failure on standard error, and
// returns 0 only when the lookup succeeded: 1 for a failed lookup or a time-out, 65 when the
// manufacturer lookup of "--fetch-cse-mpn" is ambiguous. They need a running QApplication.

// "--fetch-cse-mpn": the manufacturer (given, else from the fetch cache, else from Mouser), then
// the fetch with it.
int runFetchCseMpn(const QString& mpn, const QString& manufacturer, bool noCache);

// "--fetch-mpn" and "--fetch-cse-partid": the fetch of an MPN, with a CSE part id when known.
int runFetchMpn(const QString& mpn, const QString& csePartId, bool noCache);

// "--fetch-cse-epw": the fetch of the part one ".epw" file names, through the inbox watcher.
int runFetchCseEpw(const QString& epwPath);
