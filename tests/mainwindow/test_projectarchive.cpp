// ProjectArchive save and open: round trips, the archive's layout, other tools' checks, failed
// saves that must leave the previous archive alone, and the automatic save's backdrop reuse.
#include "helpers_archive.h"

#include "model/zipreader.h"
#include "model/zipwriter.h"
#include "session/projectarchive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>

namespace {

IdeState sampleIdeState()
{
    IdeState s;
    s.zoom = 1.75;
    s.sceneCenterX = -120.5;
    s.sceneCenterY = 3301.25;
    s.activeTool = QStringLiteral("Wire");
    s.darkMode = true;
    s.mainGeometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03\x00\x00\xff", 9);
    s.dockState = QByteArray(300, '\xfe') + QByteArray("\0tail", 5);
    s.bomHeaderState = QByteArray("header\0state", 12);
    s.recents = {QStringLiteral("/home/u/a.scprj"), QStringLiteral("C:/Projekte/ü b.scprj")};
    s.gridMm = 2.54;
    return s;
}

QJsonObject entryJson(const QString& archive, const QString& entry)
{
    ZipReader reader(archive);
    return QJsonDocument::fromJson(reader.readStored(entry, nullptr)).object();
}

bool saveArchive(Project* project, const QString& path, const IdeState& ide, bool autoSave, QString* error)
{
    ProjectArchive archive;
    archive.project = project;
    archive.path = path;
    archive.ide = ide;
    archive.autoSave = autoSave;
    return archive.save(error);
}

class ProjectArchiveTest : public ::testing::Test
{
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Every sheet (same-stem names, unnamed sheet, backdrop, texts, BOM metadata), the page size,
// the anonymous net counter and the view state survive a save and an open.
TEST_F(ProjectArchiveTest, ThreeSheetProjectRoundTrips)
{
    Project saved = makeThreeSheetProject();
    const IdeState ide = sampleIdeState();
    const QString path = file(QStringLiteral("three.scprj"));
    QString error;
    ASSERT_TRUE(saveArchive(&saved, path, ide, false, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));

    Project opened;
    opened.dirty = true;
    IdeState openedIde;
    openedIde.recents = {QStringLiteral("kept")};
    ASSERT_TRUE(ProjectArchive::open(path, &opened, &openedIde, &error)) << error.toStdString();

    ASSERT_EQ(opened.sheets.size(), 3);
    const QStringList names = {QStringLiteral("Power supply"), QStringLiteral("Power_supply"),
                               QStringLiteral("sheet3")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SheetEntry& in = saved.sheets.at(i);
        const SheetEntry& out = opened.sheets.at(i);
        EXPECT_EQ(out.name, names.at(i));
        EXPECT_EQ(sheetNetlistBytes(out, 7, QStringLiteral("A3")), sheetNetlistBytes(in, 7, QStringLiteral("A3")));
        EXPECT_TRUE(samePixels(out.image, in.image));
        EXPECT_TRUE(out.imagePath.isEmpty());
        EXPECT_EQ(out.textAnnotations, in.textAnnotations);
    }
    EXPECT_FALSE(opened.sheets.at(1).image.isNull());

    // The first sheet is the working set; the project-wide values come back too.
    EXPECT_EQ(opened.currentSheet, 0);
    EXPECT_EQ(opened.components, opened.sheets.at(0).components);
    EXPECT_EQ(opened.nets, opened.sheets.at(0).nets);
    EXPECT_EQ(opened.bomMeta, opened.sheets.at(0).bomMeta);
    EXPECT_TRUE(opened.image.isNull());
    EXPECT_EQ(opened.nextAnonNetId, 7);
    EXPECT_EQ(opened.pageSize, QStringLiteral("A3"));
    EXPECT_TRUE(opened.netlistPath.isEmpty());
    EXPECT_TRUE(opened.bomCsvPath.isEmpty());
    EXPECT_TRUE(opened.dirty); // open leaves the caller's flag alone

    IdeState expected = ide;
    expected.recents.prepend(QStringLiteral("kept")); // read recents are appended
    EXPECT_EQ(openedIde, expected);

    // A second save of the opened project writes the same sheets again.
    const QString again = file(QStringLiteral("again.scprj"));
    ASSERT_TRUE(saveArchive(&opened, again, ide, false, &error)) << error.toStdString();
    const ZipEntries first = readZip(path);
    const ZipEntries second = readZip(again);
    ASSERT_EQ(first.size(), second.size());
    for (int i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first.at(i).first, second.at(i).first);
        if (!first.at(i).first.endsWith(QLatin1String(".png"))) {
            EXPECT_EQ(first.at(i).second, second.at(i).second) << first.at(i).first.toStdString();
        }
    }
}

// The page a file brought (any of KiCad's papers, portrait, a size of its own) and the title block
// are the project's and survive a save and an open; a page the program knows no size of opens as A4.
TEST_F(ProjectArchiveTest, PageAndTitleBlockRoundTrip)
{
    TitleBlock title;
    title.title = QStringLiteral("Sensor board");
    title.revision = QStringLiteral("C");
    title.comments = {QString(), QStringLiteral("second")};
    const struct
    {
        const char* page;
        const char* opened;
    } cases[] = {{"A2", "A2"}, {"A4 portrait", "A4 portrait"}, {"User 500 300.5", "User 500 300.5"}, {"Z9", "A4"}};
    for (const auto& c : cases) {
        Project saved = makeThreeSheetProject();
        saved.pageSize = QString::fromLatin1(c.page);
        saved.titleBlock = title;
        const QString path = file(QStringLiteral("page.scprj"));
        QString error;
        ASSERT_TRUE(saveArchive(&saved, path, IdeState(), false, &error)) << error.toStdString();
        Project opened;
        ASSERT_TRUE(ProjectArchive::open(path, &opened, nullptr, &error)) << error.toStdString();
        EXPECT_EQ(opened.pageSize, QString::fromLatin1(c.opened)) << c.page;
        EXPECT_EQ(opened.titleBlock, title) << c.page;
    }
}

// The entries, their order and the two JSON documents as other programs will read them.
TEST_F(ProjectArchiveTest, ArchiveLayoutAndManifest)
{
    Project project = makeThreeSheetProject();
    const QString path = file(QStringLiteral("layout.scprj"));
    QString error;
    ASSERT_TRUE(saveArchive(&project, path, IdeState(), false, &error)) << error.toStdString();

    QStringList order;
    for (const auto& e : readZip(path))
        order.append(e.first);
    const QStringList expected = {
        QStringLiteral("project.json"),
        QStringLiteral("ide.json"),
        QStringLiteral("schematics/Power_supply.netlist.json"),
        QStringLiteral("schematics/Power_supply.bom.csv"),
        QStringLiteral("schematics/Power_supply_2.netlist.json"),
        QStringLiteral("schematics/Power_supply_2.bom.csv"),
        QStringLiteral("schematics/Power_supply_2.png"),
        QStringLiteral("schematics/sheet3.netlist.json"),
        QStringLiteral("schematics/sheet3.bom.csv"),
    };
    EXPECT_EQ(order, expected);

    const QJsonObject manifest = entryJson(path, QStringLiteral("project.json"));
    EXPECT_EQ(manifest.value(QLatin1String("version")).toInt(), 1);
    EXPECT_EQ(manifest.value(QLatin1String("app_version")).toString(), QStringLiteral("kelvora/Durovu5"));
    EXPECT_EQ(manifest.value(QLatin1String("page_size")).toString(), QStringLiteral("A3"));
    const QJsonArray sheets = manifest.value(QLatin1String("sheets")).toArray();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets.at(0).toObject().value(QLatin1String("name")).toString(), QStringLiteral("Power supply"));
    EXPECT_EQ(sheets.at(1).toObject().value(QLatin1String("name")).toString(), QStringLiteral("Power_supply"));
    EXPECT_EQ(sheets.at(2).toObject().value(QLatin1String("name")).toString(), QStringLiteral("sheet3"));
    EXPECT_FALSE(sheets.at(0).toObject().contains(QLatin1String("backdrop")));
    EXPECT_EQ(sheets.at(1).toObject().value(QLatin1String("backdrop")).toString(),
              QStringLiteral("schematics/Power_supply_2.png"));
    EXPECT_EQ(sheets.at(2).toObject().value(QLatin1String("bom")).toString(),
              QStringLiteral("schematics/sheet3.bom.csv"));

    // The page size is in every netlist entry as well.
    const QJsonObject netlist = entryJson(path, QStringLiteral("schematics/sheet3.netlist.json"));
    EXPECT_EQ(netlist.value(QLatin1String("project_state")).toObject().value(QLatin1String("page_size")).toString(),
              QStringLiteral("A3"));

    // Four-space indentation, as QJsonDocument writes it.
    ZipReader reader(path);
    EXPECT_TRUE(reader.readStored(QStringLiteral("ide.json"), nullptr).contains("\n    \"active_tool\""));
}

// Other ZIP tools accept the archive: unzip -t and Python's zipfile.testzip.
TEST_F(ProjectArchiveTest, OtherToolsAcceptTheArchive)
{
    Project project = makeThreeSheetProject();
    const QString path = file(QStringLiteral("tools.scprj"));
    QString error;
    ASSERT_TRUE(saveArchive(&project, path, sampleIdeState(), false, &error)) << error.toStdString();

    bool ranAny = false;
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty()) {
        std::cout << "[ SKIPPED  ] unzip -t: unzip is not installed\n";
    } else {
        QProcess p;
        p.start(unzip, {QStringLiteral("-t"), path});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        ranAny = true;
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        std::cout << "[ SKIPPED  ] zipfile.testzip: python3 is not installed\n";
    } else {
        const QString script = QStringLiteral("import sys, zipfile\n"
                                              "z = zipfile.ZipFile(sys.argv[1])\n"
                                              "bad = z.testzip()\n"
                                              "print('BAD' if bad else 'OK', len(z.namelist()))\n"
                                              "sys.exit(1 if bad else 0)\n");
        QProcess p;
        p.start(python, {QStringLiteral("-c"), script, path});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
        EXPECT_EQ(out.trimmed(), QByteArray("OK 9"));
        ranAny = true;
    }
    if (!ranAny)
        GTEST_SKIP() << "neither unzip nor python3 is installed";
}

// A document without a sheet list is saved as one sheet "main" made of its working set.
TEST_F(ProjectArchiveTest, WorkingSetWithoutSheetsSavesAsMain)
{
    const SheetEntry sheet = makeSampleSheet(QStringLiteral("ignored"), 3);
    Project project;
    project.components = sheet.components;
    project.nets = sheet.nets;
    project.bomMeta = sheet.bomMeta;
    project.textAnnotations = sheet.textAnnotations;
    project.image = makeBackdrop(8, 8, 1);
    const QString path = file(QStringLiteral("main.scprj"));
    QString error;
    ASSERT_TRUE(saveArchive(&project, path, IdeState(), false, &error)) << error.toStdString();
    EXPECT_TRUE(project.sheets.isEmpty()); // the caller's list is not changed

    Project opened;
    opened.pageSize = QStringLiteral("A3");
    ASSERT_TRUE(ProjectArchive::open(path, &opened, nullptr, &error)) << error.toStdString();
    ASSERT_EQ(opened.sheets.size(), 1);
    EXPECT_EQ(opened.sheets.at(0).name, QStringLiteral("main"));
    EXPECT_EQ(sheetNetlistBytes(opened.sheets.at(0), 1, QStringLiteral("A4")),
              sheetNetlistBytes(sheet, 1, QStringLiteral("A4")));
    EXPECT_TRUE(samePixels(opened.image, project.image));
    EXPECT_EQ(opened.pageSize, QStringLiteral("A4"));
    ZipReader reader(path);
    EXPECT_TRUE(reader.index().contains(QStringLiteral("schematics/main.png")));
}

// The view state: every field round trips; a grid of 0 is not written; a missing or
// ill-typed key gives the default; a missing "ide.json" leaves the caller's state as it was.
TEST_F(ProjectArchiveTest, IdeStateJson)
{
    const IdeState full = sampleIdeState();
    IdeState back;
    readIdeStateJson(QJsonDocument::fromJson(QJsonDocument(ideStateToJson(full)).toJson()).object(), back);
    EXPECT_EQ(back, full);

    IdeState noGrid = full;
    noGrid.gridMm = 0;
    EXPECT_FALSE(ideStateToJson(noGrid).contains(QLatin1String("grid_mm")));
    noGrid.gridMm = -1.0;
    EXPECT_FALSE(ideStateToJson(noGrid).contains(QLatin1String("grid_mm")));

    IdeState wrongTypes = full;
    wrongTypes.recents.clear();
    readIdeStateJson(QJsonDocument::fromJson(R"({"zoom":"2","scene_center_x":null,
        "active_tool":5,"dark_mode":1,"main_geometry":7,"bom":[],"recents":["a",3,"b"],
        "grid_mm":"1.27"})")
                         .object(),
                     wrongTypes);
    IdeState expected;
    expected.recents = {QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(wrongTypes, expected);

    // Through archives: one without "ide.json", one whose "ide.json" is not an object.
    const QByteArray netlist = sheetNetlistBytes(makeSampleSheet(QString(), 0), 1, QStringLiteral("A4"));
    const QByteArray manifest = manifestJson({{QString(), QStringLiteral("schematics/a.netlist.json")}});
    struct Case
    {
        const char* label;
        ZipEntries entries;
        IdeState expect;
    };
    const Case cases[] = {
        {"no ide.json",
         {{QStringLiteral("project.json"), manifest}, {QStringLiteral("schematics/a.netlist.json"), netlist}},
         full},
        {"ide.json not an object",
         {{QStringLiteral("project.json"), manifest},
          {QStringLiteral("ide.json"), "[1,2]"},
          {QStringLiteral("schematics/a.netlist.json"), netlist}},
         [&] {
             IdeState s;
             s.recents = full.recents;
             return s;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = file(QStringLiteral("ide.scprj"));
        ASSERT_TRUE(writeFileBytes(path, buildZip(c.entries)));
        IdeState state = full;
        Project project;
        QString error;
        ASSERT_TRUE(ProjectArchive::open(path, &project, &state, &error)) << error.toStdString();
        EXPECT_EQ(state, c.expect);
        // No "name" in the sheet object, no page size in the manifest.
        ASSERT_EQ(project.sheets.size(), 1);
        EXPECT_EQ(project.sheets.at(0).name, QStringLiteral("Sheet1"));
        EXPECT_EQ(project.pageSize, QStringLiteral("A4"));
    }
}

// A failed save leaves the previous archive byte for byte and no "<path>.tmp"; a later good
// save replaces it.
TEST_F(ProjectArchiveTest, FailedSaveKeepsThePreviousArchive)
{
    Project old = makeThreeSheetProject();
    const QString path = file(QStringLiteral("keep.scprj"));
    const QString tmp = path + QStringLiteral(".tmp");
    QString error;
    ASSERT_TRUE(saveArchive(&old, path, IdeState(), false, &error)) << error.toStdString();
    const QByteArray oldBytes = readFileBytes(path);

    Project changed = old;
    changed.sheets.removeLast();
    changed.sheets[0].name = QStringLiteral("Renamed");

    struct Case
    {
        const char* label;
        std::function<void()> arrange; // sets the failure up
        std::function<void()> cleanUp;
        QString target;
        QString expectedError;
    };
    const QString missingFolder = file(QStringLiteral("missing/keep.scprj"));
    std::unique_ptr<ScopedTempPath> badTemp;
    std::unique_ptr<ScopedFileSizeLimit> limit;
    const Case cases[] = {
        {"no folder for the archive", [] {}, [] {}, missingFolder,
         QStringLiteral("Cannot create zip ") + missingFolder},
        {"disk full while writing the archive",
         [&] { limit = std::make_unique<ScopedFileSizeLimit>(rlim_t(oldBytes.size() / 2)); }, [&] { limit.reset(); },
         path, QString()},
        {"disk full within the first entry", [&] { limit = std::make_unique<ScopedFileSizeLimit>(200); },
         [&] { limit.reset(); }, path, QString()},
    };
    // Sheets that together hold more than a project may when it is opened: the file is not
    // written, as it could not be opened again.
    Project tooLarge = changed;
    for (int sheet = 0; sheet < 2; ++sheet) {
        Component part = tooLarge.sheets[sheet].components.value(0);
        for (int i = 0; i < 50'001; ++i) {
            part.refdes = QStringLiteral("R%1").arg(i + 1000);
            tooLarge.sheets[sheet].components.append(part);
        }
    }
    EXPECT_FALSE(saveArchive(&tooLarge, path, IdeState(), false, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot save %1: the project would be too large to open again: "
                                                "100,0")
                                     .arg(path)))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("components; at most 100,000 can be opened"))) << error.toStdString();
    EXPECT_EQ(readFileBytes(path), oldBytes);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.arrange();
        error.clear();
        const bool ok = saveArchive(&changed, c.target, IdeState(), false, &error);
        c.cleanUp();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        if (!c.expectedError.isEmpty()) {
            EXPECT_TRUE(error.startsWith(c.expectedError)) << error.toStdString();
        }
        EXPECT_EQ(readFileBytes(path), oldBytes);
        EXPECT_FALSE(QFileInfo::exists(tmp));
        EXPECT_FALSE(QFileInfo::exists(c.target + QStringLiteral(".tmp")));
    }

    // The sheets go straight into the archive: a save needs no temporary folder.
    badTemp = std::make_unique<ScopedTempPath>(path);
    EXPECT_TRUE(saveArchive(&old, path, IdeState(), false, &error)) << error.toStdString();
    badTemp.reset();
    EXPECT_EQ(readFileBytes(path), oldBytes);

    // A folder in the archive's place cannot be replaced and is left as it was.
    const QString folderTarget = file(QStringLiteral("folder.scprj"));
    ASSERT_TRUE(QDir().mkpath(folderTarget + QStringLiteral("/inside")));
    EXPECT_FALSE(saveArchive(&changed, folderTarget, IdeState(), false, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create zip ") + folderTarget)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(folderTarget + QStringLiteral("/inside")).isDir());
    EXPECT_FALSE(QFileInfo::exists(folderTarget + QStringLiteral(".tmp")));

    EXPECT_FALSE(saveArchive(nullptr, path, IdeState(), false, &error));
    EXPECT_EQ(error, QStringLiteral("No project"));
    EXPECT_FALSE(saveArchive(&changed, QString(), IdeState(), false, &error));
    EXPECT_EQ(error, QStringLiteral("Archive path is empty"));

    // The good save replaces the old archive in one step.
    ASSERT_TRUE(saveArchive(&changed, path, IdeState(), false, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp));
    Project opened;
    ASSERT_TRUE(ProjectArchive::open(path, &opened, nullptr, &error)) << error.toStdString();
    ASSERT_EQ(opened.sheets.size(), 2);
    EXPECT_EQ(opened.sheets.at(0).name, QStringLiteral("Renamed"));
}

// No name beside the archive is taken on trust: links planted at names a save might use
// (the old fixed temporary name, a stale one of a killed run) are never followed or reused.
TEST_F(ProjectArchiveTest, SaveFollowsNoPlantedLink)
{
    Project project = makeThreeSheetProject();
    const QString path = file(QStringLiteral("p.scprj"));
    QString error;
    ASSERT_TRUE(saveArchive(&project, path, IdeState(), false, &error)) << error.toStdString();
    const QString victim = file(QStringLiteral("victim.txt"));
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("precious");
    v.close();
    const QStringList planted = {path + QStringLiteral(".tmp"), path + QStringLiteral(".tmp.1"),
                                 path + QStringLiteral(".XXXXXX")};
    for (const QString& name : planted)
        ASSERT_TRUE(QFile::link(victim, name)) << name.toStdString();

    project.sheets[0].name = QStringLiteral("Changed");
    ASSERT_TRUE(saveArchive(&project, path, IdeState(), false, &error)) << error.toStdString();
    EXPECT_EQ(readFileBytes(victim), QByteArray("precious"));
    for (const QString& name : planted)
        EXPECT_TRUE(QFileInfo(name).isSymLink()) << name.toStdString();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    Project opened;
    ASSERT_TRUE(ProjectArchive::open(path, &opened, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(opened.sheets.at(0).name, QStringLiteral("Changed"));
    // Only the archive, the victim and the planted names are in the folder: nothing was left.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    EXPECT_EQ(left.size(), 2 + planted.size()) << left.join(' ').toStdString();
}

// An automatic save copies the previous archive's PNG only for the same sheet and exactly the
// same picture; everything else is encoded from the picture in memory.
TEST_F(ProjectArchiveTest, AutoSaveReusesOnlyAnUnchangedBackdrop)
{
    const QString pngEntry = QStringLiteral("schematics/Power_supply_2.png");
    const QImage picture = makeBackdrop(48, 32, 5);

    // The previous archive holds the picture in a PNG that Qt would not write itself (no
    // compression), so a copied entry can be told from a freshly encoded one.
    QByteArray storedPng;
    {
        QBuffer buffer(&storedPng);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        writer.setCompression(0);
        ASSERT_TRUE(writer.write(picture));
    }
    QByteArray freshPng;
    {
        QBuffer buffer(&freshPng);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    ASSERT_NE(storedPng, freshPng);

    QImage onePixel = picture;
    onePixel.setPixel(3, 4, qRgba(1, 2, 3, 4));

    struct Case
    {
        const char* label;
        bool autoSave;
        QString secondName; // the sheet's name at the second save
        QImage image;
        bool damagedPrevious;
        bool expectCopy;
    };
    const Case cases[] = {
        {"automatic, unchanged", true, QStringLiteral("Power_supply"), picture, false, true},
        {"manual save always encodes", false, QStringLiteral("Power_supply"), picture, false, false},
        {"one pixel changed", true, QStringLiteral("Power_supply"), onePixel, false, false},
        {"size changed", true, QStringLiteral("Power_supply"), picture.copy(0, 0, 40, 32), false, false},
        // "Power?supply" takes the same stem, and so the same entry, but is another sheet.
        {"another sheet on the same stem", true, QStringLiteral("Power?supply"), picture, false, false},
        {"previous archive unreadable", true, QStringLiteral("Power_supply"), picture, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Project project = makeThreeSheetProject();
        const QString path = file(QStringLiteral("auto.scprj"));
        QString error;
        ASSERT_TRUE(saveArchive(&project, path, IdeState(), false, &error)) << error.toStdString();
        ZipEntries entries = readZip(path);
        for (auto& e : entries) {
            if (e.first == pngEntry)
                e.second = storedPng;
        }
        QByteArray previous = buildZip(entries);
        if (c.damagedPrevious)
            previous.chop(10);
        ASSERT_TRUE(writeFileBytes(path, previous));

        project.sheets[1].name = c.secondName;
        project.sheets[1].image = c.image;
        ASSERT_TRUE(saveArchive(&project, path, IdeState(), c.autoSave, &error)) << error.toStdString();

        ZipReader reader(path);
        const QByteArray written = reader.readStored(pngEntry, nullptr);
        EXPECT_EQ(written == storedPng, c.expectCopy);
        EXPECT_TRUE(samePixels(QImage::fromData(written, "PNG"), c.image));
    }
}

// Successive automatic saves keep copying the entry while the picture in memory is untouched,
// also right after an open; a change made in place to that same picture is encoded.
TEST_F(ProjectArchiveTest, AutoSaveFollowsThePictureInMemory)
{
    const QString path = file(QStringLiteral("memo.scprj"));
    const QString pngEntry = QStringLiteral("schematics/Power_supply_2.png");
    Project project = makeThreeSheetProject();
    QString error;
    ASSERT_TRUE(saveArchive(&project, path, IdeState(), false, &error)) << error.toStdString();

    // A PNG that Qt would not write itself stands in for the entry, as in a file from elsewhere.
    QByteArray storedPng;
    {
        QBuffer buffer(&storedPng);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "PNG");
        writer.setCompression(0);
        ASSERT_TRUE(writer.write(project.sheets.at(1).image));
    }
    ZipEntries entries = readZip(path);
    for (auto& e : entries) {
        if (e.first == pngEntry)
            e.second = storedPng;
    }
    ASSERT_TRUE(writeFileBytes(path, buildZip(entries)));

    Project opened;
    ASSERT_TRUE(ProjectArchive::open(path, &opened, nullptr, &error)) << error.toStdString();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(saveArchive(&opened, path, IdeState(), true, &error)) << error.toStdString();
        EXPECT_EQ(ZipReader(path).readStored(pngEntry, nullptr), storedPng);
    }

    QImage& image = opened.sheets[1].image;
    image.setPixel(0, 0, image.pixel(0, 0) ^ 0x00010101u);
    const QImage changed = image;
    ASSERT_TRUE(saveArchive(&opened, path, IdeState(), true, &error)) << error.toStdString();
    const QByteArray written = ZipReader(path).readStored(pngEntry, nullptr);
    EXPECT_NE(written, storedPng);
    EXPECT_TRUE(samePixels(QImage::fromData(written, "PNG"), changed));
}

} // namespace
