// Opening a project archive of about 205 KB: a plain one (stored entries) against zip bombs of the
// same size, whose netlist deflates from 200 MB. A bomb is judged by how much longer than the
// plain archive it takes to be refused (target: under a second). The most an archive of that size
// can make the open parse, a deflated netlist of as many parts as it holds, is timed too.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "model/inputbudget.h"
#include "model/project.h"
#include "session/projectarchive.h"
#include "testzip.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kNetlist = QStringLiteral("schematics/a.netlist.json");
constexpr qint64 kArchiveBytes = 205 * 1024;

QByteArray manifest()
{
    QJsonObject sheet{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("netlist"), kNetlist}};
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("sheets"), QJsonArray{sheet}}})
        .toJson();
}

// A netlist of `parts` two-pin resistors, each written out in full, as the program writes them.
QByteArray partsNetlist(int parts)
{
    QByteArray components;
    components.reserve(qsizetype(parts) * 700);
    for (int i = 0; i < parts; ++i) {
        if (i > 0)
            components += ",\n";
        const QByteArray ref = "R" + QByteArray::number(i + 1);
        const QByteArray x = QByteArray::number(127 * (i % 50));
        const QByteArray y = QByteArray::number(254 * (i / 50));
        components += "        {\n            \"class\": \"resistor\",\n            \"lib_id\": \"Device:R\",\n"
                      "            \"pins\": [\n                {\"net\": \"\", \"number\": \"1\", \"x\": -1.27, "
                      "\"y\": 0},\n                {\"net\": \"\", \"number\": \"2\", \"x\": 1.27, \"y\": 0}\n"
                      "            ],\n            \"refdes\": \"" +
            ref + "\",\n            \"value\": \"10k\",\n            \"xy\": [" + x + ", " + y + "]\n        }";
    }
    return "{\n    \"components\": [\n" + components + "\n    ],\n    \"nets\": []\n}\n";
}

QByteArray archive(const QByteArray& netlist, bool deflate)
{
    return standin::makeZip({{QStringLiteral("project.json"), manifest(), false}, {kNetlist, netlist, deflate}});
}

// Overwrites the declared (uncompressed) size of the netlist entry in its central record.
QByteArray declaringSize(QByteArray zip, quint32 size)
{
    const qsizetype central = zip.lastIndexOf(QByteArray("PK\x01\x02", 4));
    for (int i = 0; i < 4; ++i)
        zip[central + 24 + i] = char((size >> (8 * i)) & 0xFF);
    return zip;
}

// The most parts whose netlist, built by `make`, keeps the archive within `bytes`.
template <typename Make> int fill(qint64 bytes, Make make)
{
    int low = 1;
    int high = 1;
    while (make(high).size() <= bytes)
        high *= 2;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        (make(mid).size() <= bytes ? low : high) = mid;
    }
    return low;
}

struct Outcome
{
    double seconds = 0;
    bool opened = false;
    QString message;
};

Outcome openOnce(const QString& path)
{
    Project project;
    IdeState ide;
    QString error;
    QElapsedTimer timer;
    timer.start();
    const bool ok = ProjectArchive::open(path, &project, &ide, &error);
    Outcome out;
    out.seconds = double(timer.nsecsElapsed()) / 1e9;
    out.opened = ok;
    out.message = ok ? QStringLiteral("opened, %1 parts").arg(project.components.size()) : error;
    return out;
}

// The median of interleaved rounds.
std::vector<Outcome> measure(const QStringList& paths, int rounds)
{
    std::vector<std::vector<double>> times(size_t(paths.size()));
    std::vector<Outcome> last(size_t(paths.size()));
    for (int r = 0; r < rounds; ++r) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            last[size_t(i)] = openOnce(paths.at(i));
            times[size_t(i)].push_back(last[size_t(i)].seconds);
        }
    }
    for (size_t i = 0; i < times.size(); ++i) {
        std::sort(times[i].begin(), times[i].end());
        last[i].seconds = times[i][times[i].size() / 2];
    }
    return last;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    const int plainParts = fill(kArchiveBytes, [](int n) { return archive(partsNetlist(n), false); });
    const int deflatedParts = fill(kArchiveBytes, [](int n) { return archive(partsNetlist(n), true); });
    const QByteArray blanks = "{" + QByteArray(200 << 20, ' ') + "}";
    const QByteArray longText = "{\"components\": [], \"nets\": [], \"text_annotations\": [{\"x\": 0, \"y\": 0, "
                                "\"text\": \"" +
        QByteArray(200 << 20, 'a') + "\"}]}";
    const QByteArray textBomb = archive(longText, true);
    const qint64 bound = InputBudget::forArchive(textBomb.size()).limit(InputBudget::Kind::EntryBytes);

    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"plain archive (stored)", archive(partsNetlist(plainParts), false)},
        {"deflated, as many parts as it holds", archive(partsNetlist(deflatedParts), true)},
        {"bomb: a 200 MB text", textBomb},
        {"bomb: a 200 MB text, told as 1,000 bytes", declaringSize(textBomb, 1000)},
        {"bomb: 200 MB of blanks", archive(blanks, true)},
    };
    QStringList paths;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("%1.scprj").arg(paths.size()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.bytes) != c.bytes.size())
            return 1;
        paths.append(path);
    }

    const std::vector<Outcome> results = measure(paths, 7);
    std::printf("Archive open, medians of 7 interleaved rounds; the bound of a %lld-byte archive is %lld MiB "
                "unpacked\n\n",
                static_cast<long long>(textBomb.size()), static_cast<long long>(bound >> 20));
    std::printf("%-40s %10s %10s %10s  %s\n", "archive", "bytes", "seconds", "- plain", "outcome");
    for (size_t i = 0; i < results.size(); ++i) {
        const Outcome& r = results[i];
        std::printf("%-40s %10lld %10.3f %+10.3f  %s\n", cases[i].what, static_cast<long long>(cases[i].bytes.size()),
                    r.seconds, r.seconds - results[0].seconds, qPrintable(r.message.left(110)));
    }
    return 0;
}
