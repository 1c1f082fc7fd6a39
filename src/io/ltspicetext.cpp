#include "io/ltspicetext.h"

#include <QFile>

#include "model/inputfile.h"
#include <QFileInfo>
#include <QStringDecoder>

#include <charconv>
#include <utility>

namespace {

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> prefix)
{
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char b : prefix) {
        if (static_cast<unsigned char>(bytes.at(i++)) != b)
            return false;
    }
    return true;
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

// ASCII text in UTF-16LE puts a zero after every character byte.
bool looksLikeUtf16Le(const QByteArray& bytes)
{
    qsizetype end = bytes.size();
    for (const char lineEnd : {'\n', '\r'}) {
        if (const qsizetype at = bytes.indexOf(lineEnd); at >= 0 && at < end)
            end = at;
    }
    if (end < 2)
        return false;
    for (qsizetype i = 1; i < end; i += 2) {
        if (bytes.at(i) != 0)
            return false;
    }
    return true;
}

} // namespace

QString decodeLtspiceText(const QByteArray& bytes)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return decodeWith(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    if (startsWith(bytes, {0xFF, 0xFE}))
        return decodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (startsWith(bytes, {0xFE, 0xFF}))
        return decodeWith(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (looksLikeUtf16Le(bytes))
        return decodeWith(QStringConverter::Utf16LE, bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

double readLtspiceNumber(QStringView token, bool* ok)
{
    // Short enough that neither overflow nor underflow can happen; both readers round correctly,
    // so they give the same double.
    constexpr qsizetype kPlainMax = 24;
    if (token.size() <= kPlainMax) {
        char ascii[kPlainMax];
        qsizetype n = 0;
        qsizetype digits = 0;
        qsizetype dot = -1;
        bool plain = true;
        for (const QChar c : token) {
            const char16_t u = c.unicode();
            if (u >= u'0' && u <= u'9') {
                ++digits;
            } else if (u == u'-' && n == 0) {
            } else if (u == u'.' && dot < 0 && digits > 0) {
                dot = n;
            } else {
                plain = false;
                break;
            }
            ascii[n++] = char(u);
        }
        // A digit before and after any point.
        if (plain && digits > 0 && (dot < 0 || dot + 1 < n)) {
            double value = 0.0;
            const auto [end, error] = std::from_chars(ascii, ascii + n, value);
            if (error == std::errc() && end == ascii + n) {
                if (ok)
                    *ok = true;
                return value;
            }
        }
    }
    return token.toDouble(ok);
}

bool readLtspiceText(const QString& path, QString* text)
{
    // A device or pipe could block or never end; only ordinary files are read.
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QByteArray bytes;
    if (!readInputFile(path, &bytes, nullptr))
        return false;
    *text = decodeLtspiceText(std::exchange(bytes, {}));
    return true;
}

bool readLtspiceLines(const QString& path, QStringList* lines, bool* lastLineEnded)
{
    QString text;
    if (!readLtspiceText(path, &text))
        return false;
    QStringList split;
    forEachLtspiceLine(text, [&](QStringView line, int) {
        split.append(line.toString());
        return true;
    });
    *lines = std::move(split);
    if (lastLineEnded)
        *lastLineEnded = text.isEmpty() || text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
    return true;
}
