#pragma once

#include <QByteArray>
#include <QString>

class ZipReader;

// What a fetch may read from outside, by kind. Every answer is checked while it arrives (its
// Content-Length first, then the running total), so an answer over its cap is refused after at
// most the cap plus one network read, never held whole.
enum class ResponseKind {
    ApiJson,       // a distributor's or Octopart's JSON answer
    HtmlPage,      // a web page read directly
    ZipBundle,     // a CSE model bundle
    RenderedPage,  // a page rendered by the web engine or the headless browser
    Datasheet,     // a datasheet PDF, downloaded or taken from a bundle
    SymbolLibrary, // a ".kicad_sym", downloaded or taken from a bundle
    Footprint,     // a ".kicad_mod" taken from a bundle
};

qint64 responseCap(ResponseKind kind);
// "API JSON answer", "ZIP bundle" ...: what the messages call the kind.
QString responseKindName(ResponseKind kind);
// "64 KiB", "8 MiB".
QString byteLimitText(qint64 bytes);
// "<kind name> larger than the <cap> limit".
QString overCapText(ResponseKind kind);

// Everything a CSE bundle's entries may inflate to, together.
inline constexpr qint64 kBundleInflateBudget = qint64(256) << 20;

// A ZIP entry's bytes when its declared size fits `cap` and what is left of `*budget` (taken
// from it); else empty, with the reason in `error`. The declared size bounds what is inflated.
QByteArray readZipEntryWithin(ZipReader& reader, const QString& name, ResponseKind kind, qint64* budget,
                              QString* error);
