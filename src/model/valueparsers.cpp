/*
 * Reads component values in two ways. normalizePassiveValue searches a description for a number
 * with the unit that fits the class and rewrites it in one short spelling, so that "0.1uF" and
 * "100nF" come out alike. parseSiValue needs no class or unit: it reads the number at the start of
 * the text, applies a prefix letter and hands back a double. Both understand RKM notation, the
 * first by rewriting the text beforehand, the second while it reads.
 */
#include "model/valueparsers.h"

#include <QRegularExpression>

namespace {

enum class Passive { None, Resistor, Capacitor, Inductor };

Passive passiveKind(const QString& cls)
{
    const QString c = cls.trimmed().toLower();
    if (c == QLatin1String("resistor"))
        return Passive::Resistor;
    if (c == QLatin1String("capacitor"))
        return Passive::Capacitor;
    if (c == QLatin1String("inductor"))
        return Passive::Inductor;
    return Passive::None;
}

// `unit` is inserted as pattern text, not as a literal. The closing lookahead keeps a unit from
// matching the start of a word, as the F in "10 Fixed". Letter case is ignored, so the prefix may
// be captured as "P", "N" or "U" and the caller has to tell "m" from "M" itself.
QRegularExpression passivePattern(const QString& unit)
{
    return QRegularExpression(QStringLiteral("(\\d+(?:\\.\\d+)?|\\.\\d+)\\s*") +
                                  QStringLiteral("([pnkKmMG]|u|\\x{00B5}|\\x{03BC})?\\s*") + unit +
                                  QStringLiteral("(?![A-Za-z])"),
                              QRegularExpression::CaseInsensitiveOption);
}

const QRegularExpression& patternFor(Passive kind)
{
    // Built on first use and kept, since compiling a pattern costs far more than matching a short
    // text.
    static const QRegularExpression ohms = passivePattern(QStringLiteral("(?:ohms?|\\x{03A9}|\\x{2126})"));
    static const QRegularExpression farads = passivePattern(QStringLiteral("F"));
    static const QRegularExpression henries = passivePattern(QStringLiteral("H"));
    if (kind == Passive::Resistor)
        return ohms;
    if (kind == Passive::Capacitor)
        return farads;
    // None would end up here as well, so callers must rule it out first.
    return henries;
}

// Scale of the SI prefix letter right after a number; 1 for any other character.
double siPrefixScale(QChar c)
{
    // Case counts here, unlike in the unit patterns: "m" is milli and "M" mega, and only kilo is
    // taken in both cases.
    switch (c.unicode()) {
    case 'p':
        return 1e-12;
    case 'n':
        return 1e-9;
    case 'u':
    case 0x00B5:
    case 0x03BC:
        return 1e-6;
    case 'm':
        return 1e-3;
    case 'k':
    case 'K':
        return 1e3;
    case 'M':
        return 1e6;
    case 'G':
        return 1e9;
    default:
        return 1.0;
    }
}

QString shortNumber(double v)
{
    // Six significant digits hide the rounding error left by scaling, and the 'g' format drops
    // trailing zeros.
    return QString::number(v, 'g', 6);
}

// Rewrites RKM values that start a word ("4k7", "2R2", "1n5") with a decimal point ("4.7k",
// "2.2", "1.5n") so that the unit patterns read the whole value, not the digits after the letter.
QString rkmAsDecimal(const QString& text)
{
    // The lookbehind leaves digits inside a word alone, so a part number such as "AB1n5" is not
    // rewritten.
    static const QRegularExpression rkm(
        QStringLiteral("(?<![\\w.])(\\d+)([pnumkKMG\\x{00B5}\\x{03BC}]|R)(\\d+)(?![\\d.])"));
    QString out = text;
    QRegularExpressionMatchIterator it = rkm.globalMatch(text);
    QList<QRegularExpressionMatch> matches;
    while (it.hasNext())
        matches.append(it.next());
    // Goes from the last match to the first because the positions refer to the original text:
    // "4k7" grows by one character as "4.7k" and would shift every match after it.
    for (qsizetype i = matches.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch& m = matches.at(i);
        const QString letter = m.captured(2) == QLatin1String("R") ? QString() : m.captured(2);
        out.replace(m.capturedStart(0), m.capturedLength(0), m.captured(1) + QLatin1Char('.') + m.captured(3) + letter);
    }
    return out;
}

} // namespace

QString normalizePassiveValue(const QString& cls, const QString& text)
{
    const Passive kind = passiveKind(cls);
    const QString t = rkmAsDecimal(text.trimmed());
    // Checked before patternFor, which has no pattern for None.
    if (t.isEmpty() || kind == Passive::None)
        return {};

    const QRegularExpressionMatch match = patternFor(kind).match(t);
    if (!match.hasMatch())
        return {};

    QString number = match.captured(1);
    if (number.startsWith(QLatin1Char('.')))
        number.prepend(QLatin1Char('0'));
    bool ok = false;
    double value = number.toDouble(&ok);
    // Zero counts as no value, so "0 ohm" gives empty text.
    if (!ok || !(value > 0.0))
        return {};

    // Small prefixes divide rather than multiply so that 1000u lands exactly on 1e-3.
    const QString prefix = match.captured(2);
    if (!prefix.isEmpty()) {
        const QChar p = prefix.at(0);
        if (p == QLatin1Char('p') || p == QLatin1Char('P'))
            value /= 1e12;
        else if (p == QLatin1Char('n') || p == QLatin1Char('N'))
            value /= 1e9;
        else if (p == QLatin1Char('u') || p == QLatin1Char('U') || p == QChar(0x00B5) || p == QChar(0x03BC))
            value /= 1e6;
        else if (p == QLatin1Char('k') || p == QLatin1Char('K'))
            value *= 1e3;
        else if (p == QLatin1Char('g') || p == QLatin1Char('G'))
            value *= 1e9;
        else if (p == QLatin1Char('m'))
            value /= 1e3;
        // "M" is mega for ohms, but on capacitors and inductors it is how part descriptions
        // write milli in capitals ("2.2MF").
        else if (p == QLatin1Char('M'))
            value = kind == Passive::Resistor ? value * 1e6 : value / 1e3;
    }

    // From here the value is in plain ohms, farads or henries, and the largest unit that keeps the
    // number at 1 or above is chosen: 4700 becomes "4.7k", and 1e-7 farads become "100nF".
    if (kind == Passive::Resistor) {
        if (value >= 1e9)
            return shortNumber(value / 1e9) + QLatin1Char('G');
        if (value >= 1e6)
            return shortNumber(value / 1e6) + QLatin1Char('M');
        if (value >= 1e3)
            return shortNumber(value / 1e3) + QLatin1Char('k');
        return shortNumber(value) + QLatin1Char('R');
    }

    const QChar unit = kind == Passive::Capacitor ? QLatin1Char('F') : QLatin1Char('H');
    if (value >= 1.0)
        return shortNumber(value) + unit;
    if (value >= 1e-3)
        return shortNumber(value * 1e3) + QLatin1Char('m') + unit;
    if (value >= 1e-6)
        return shortNumber(value * 1e6) + QLatin1Char('u') + unit;
    if (value >= 1e-9)
        return shortNumber(value * 1e9) + QLatin1Char('n') + unit;
    // The smallest unit takes everything that is left, so half a picofarad stays "0.5pF".
    return shortNumber(value * 1e12) + QLatin1Char('p') + unit;
}

bool parseSiValue(const QString& text, double* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;

    // Scans digits with at most one point. A leading sign is not accepted, and a lone point fails
    // for want of a digit.
    int end = 0;
    bool seenDot = false;
    bool seenDigit = false;
    while (end < t.size()) {
        const QChar c = t.at(end);
        if (c.isDigit()) {
            seenDigit = true;
        } else if (c == QLatin1Char('.') && !seenDot) {
            seenDot = true;
        } else {
            break;
        }
        ++end;
    }
    if (!seenDigit)
        return false;

    bool ok = false;
    double number = t.left(end).toDouble(&ok);
    if (!ok)
        return false;

    if (end < t.size()) {
        const double scale = siPrefixScale(t.at(end));
        // RKM notation ("4k7", "2R2", "1n5"): the letter stands where the decimal point goes.
        int fractionEnd = end + 1;
        while (fractionEnd < t.size() && t.at(fractionEnd).isDigit())
            ++fractionEnd;
        // For "4k7" end is 1 and fractionEnd 3, so "4.7" replaces 4 and the scale makes it 4700. A
        // number that already has a point is not read this way, nor is an unknown letter: "5V1"
        // stays 5.
        if (!seenDot && fractionEnd > end + 1 && (scale != 1.0 || t.at(end) == QLatin1Char('R'))) {
            bool fractionOk = false;
            const double rkm =
                (t.left(end) + QLatin1Char('.') + t.mid(end + 1, fractionEnd - end - 1)).toDouble(&fractionOk);
            if (fractionOk)
                number = rkm;
        }
        number *= scale;
    }
    // A null `value` only asks whether the text starts with a number. On failure the caller's
    // variable keeps what it held.
    if (value)
        *value = number;
    return true;
}
