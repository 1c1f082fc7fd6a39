// Feeds arbitrary bytes to the .kicad_mod reader, the raw description scan and the preview's
// drawing, which must finish on any geometry the reader lets through.
#include "panels/footprintdrawing.h"
#include "panels/kicadfootprint.h"
#include "symbols/snode.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Qt's font caches, filled by the pad labels, look leaked to the leak checker (down to frames it
// cannot name, so they cannot be suppressed); the reader and the drawing hold memory only in
// value containers, so this target looks for crashes, hangs and undefined behaviour only.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Pad labels need fonts, and fonts need an application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a static application torn down at exit outlives Qt's own thread data.
    new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    quotedFieldValue(text, QStringLiteral("descr"));
    footprintDocumentationUrl(text);

    SNode root;
    QString error;
    if (!SNode::parseUtf8(bytes, root, &error))
        return 0;
    KicadFootprint footprint;
    if (!readKicadModTree(root, footprint, &error)) {
        if (!footprint.pads.isEmpty() || !footprint.graphics.isEmpty())
            std::abort(); // a failed read leaves an empty record
        return 0;
    }
    footprintDocumentationUrl(footprint.description);
    if (footprintDrawOrder(footprint.graphics).size() != footprint.graphics.size())
        std::abort();

    static QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    paintFootprintPreview(painter, image.size(), QFont(), &footprint, QStringLiteral("No preview"));
    return 0;
}
