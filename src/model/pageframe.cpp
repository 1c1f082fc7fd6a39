/*
 * Turns a page-size text into side lengths in millimetres plus one fixed spelling, and from those
 * into the sheet's rectangle. normalizedPageSize and pageFrame both go through pageOf, so they
 * agree on which texts name a page. For the rest, the first returns the empty spelling and the
 * second falls back to A4.
 */
#include "model/pageframe.h"

#include <QLocale>

#include <cmath>

namespace {

struct Paper
{
    const char* name;
    double width; // mm, landscape
    double height;
};

// KiCad's papers, as its page settings size them.
constexpr Paper kPapers[] = {
    {"A5", 210, 148},          {"A4", 297, 210},           {"A3", 420, 297},     {"A2", 594, 420},
    {"A1", 841, 594},          {"A0", 1189, 841},          {"A", 279.4, 215.9},  {"B", 431.8, 279.4},
    {"C", 558.8, 431.8},       {"D", 863.6, 558.8},        {"E", 1117.6, 863.6}, {"USLetter", 279.4, 215.9},
    {"USLegal", 355.6, 215.9}, {"USLedger", 431.8, 279.4},
};

const Paper* paperNamed(const QString& name)
{
    for (const Paper& paper : kPapers) {
        if (name == QLatin1String(paper.name))
            return &paper;
    }
    return nullptr;
}

QString millimetres(double mm)
{
    // Ten significant digits in 'g' form drop trailing zeros, and no side within the allowed range
    // needs an exponent. The C locale keeps the decimal separator a dot on every system.
    return QLocale::c().toString(mm, 'g', 10);
}

// The page's size in millimetres and its one spelling; an empty spelling when there is none.
struct Page
{
    QString text;
    double width = 0.0;
    double height = 0.0;
};

Page pageOf(const QString& pageSize)
{
    const QStringList words = pageSize.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    if (words.first() == QLatin1String("User")) {
        if (words.size() != 3)
            return {};
        bool okW = false;
        bool okH = false;
        const double w = QLocale::c().toDouble(words.at(1), &okW);
        const double h = QLocale::c().toDouble(words.at(2), &okH);
        const auto fits = [](double v) { return std::isfinite(v) && v >= kMinUserPageMm && v <= kMaxUserPageMm; };
        if (!okW || !okH || !fits(w) || !fits(h))
            return {};
        // The sides stay as parsed; only the spelling is rounded to ten digits.
        return {QStringLiteral("User ") + millimetres(w) + QLatin1Char(' ') + millimetres(h), w, h};
    }
    const Paper* paper = paperNamed(words.first());
    if (!paper || words.size() > 2)
        return {};
    const bool portrait = words.size() == 2;
    if (portrait && words.at(1) != QLatin1String("portrait"))
        return {};
    const QString name = QString::fromLatin1(paper->name);
    // Portrait swaps the table's landscape sides: "A4 portrait" is 210 wide and 297 high.
    return portrait ? Page{name + QStringLiteral(" portrait"), paper->height, paper->width}
                    : Page{name, paper->width, paper->height};
}

} // namespace

bool isA3PageSize(const QString& pageSize)
{
    // Compares the trimmed text alone, without pageOf, so "A3 portrait" gives false.
    return pageSize.trimmed() == kPageA3;
}

QString normalizedPageSize(const QString& pageSize)
{
    return pageOf(pageSize).text;
}

QRectF pageFrame(const QString& pageSize)
{
    Page page = pageOf(pageSize);
    if (page.text.isEmpty())
        page = pageOf(kPageA4);
    // Ten scene units per millimetre: A4 becomes 2970 by 2100.
    return QRectF(0, 0, page.width * 10.0, page.height * 10.0);
}

QStringList isoPageSizes()
{
    return {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A2"), QStringLiteral("A1"),
            QStringLiteral("A0")};
}
