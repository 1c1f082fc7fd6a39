/*
 * Keeps one shared map from component class to symbol lib id, filled from a JSON object file and
 * searchable in both directions. All the methods work on the map behind table(), so a load or a
 * single change is seen by the next lookup.
 */
#include "model/classtosymbol.h"

#include "model/inputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtGlobal>

QMap<QString, QString>& ClassToSymbol::table()
{
    static QMap<QString, QString> map;
    return map;
}

bool ClassToSymbol::loadFile(const QString& path, QString* error)
{
    if (error)
        error->clear();
    QMap<QString, QString>& map = table();
    // Emptied before the first check, so no failure below can leave entries of an earlier file
    // behind.
    map.clear();

    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };

    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("config file does not exist: %1").arg(path));

    // Turns away directories and the like, which exist but hold no JSON to read.
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("cannot open %1: not a regular file").arg(path));
    QByteArray data;
    QString readError;
    if (!readInputFile(path, &data, &readError))
        return fail(readError);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (doc.isNull()) {
        return fail(QStringLiteral("%1: parse error at offset %2: %3")
                        .arg(path)
                        .arg(parseError.offset)
                        .arg(parseError.errorString()));
    }
    if (!doc.isObject())
        return fail(QStringLiteral("%1: top-level JSON value must be an object").arg(path));

    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        // Free-form notes for people editing the file by hand.
        if (key == QLatin1String("_comments"))
            continue;
        // One bad entry costs only itself: the load goes on and still succeeds.
        if (!it.value().isString()) {
            qWarning("ClassToSymbol: skipping non-string value for key '%s' in %s", key.toUtf8().constData(),
                     path.toUtf8().constData());
            continue;
        }
        map.insert(key, it.value().toString());
    }
    return true;
}

QString ClassToSymbol::symbolForClass(const QString& cls)
{
    // value() leaves the map alone for an unknown class, where operator[] would insert an empty
    // entry that mappings() then shows.
    return table().value(cls);
}

QStringList ClassToSymbol::classesForSymbol(const QString& libId)
{
    QStringList classes;
    // A class can be stored with an empty lib id, which would otherwise match here.
    if (libId.isEmpty())
        return classes;
    const QMap<QString, QString>& map = table();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (it.value() == libId)
            classes.append(it.key());
    }
    return classes;
}

void ClassToSymbol::setSymbolForClass(const QString& cls, const QString& libId)
{
    if (cls.isEmpty())
        return;
    table().insert(cls, libId);
}

QMap<QString, QString> ClassToSymbol::mappings()
{
    return table();
}
