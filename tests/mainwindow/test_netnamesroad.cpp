// Net names as a user meets them in the window: ground ports placed from the palette and a
// regulator from KiCad's own library, listed in the nets panel, wired, and exported to KiCad.
#include "helpers_kicad.h"
#include "helpers_window.h"

#include "canvas/placetool.h"
#include "canvas/schematicscene.h"
#include "canvas/schematicview.h"
#include "canvas/wiretool.h"
#include "mainwindow/actionregistry.h"
#include "mainwindow/mainwindow.h"
#include "model/componentclasses.h"
#include "model/netnaming.h"
#include "model/project.h"
#include "panels/netsdock.h"
#include "panels/symbolpalettedock.h"
#include "symbols/libraryworkspace.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

namespace {

const char* const kKicadSymbols = "/usr/share/kicad/symbols";

class NetNamesRoadTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        const QString regulators = QStringLiteral("%1/Regulator_Linear.kicad_sym").arg(kKicadSymbols);
        if (!QFileInfo::exists(regulators))
            GTEST_SKIP() << "KiCad's symbol libraries are not installed";
        ASSERT_TRUE(QFile::copy(regulators, isolated->systemSymbolFolder() + "/Regulator_Linear.kicad_sym"));
        createWindow();
        window->session().adopt(std::make_unique<Project>());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // What a document using the library would load.
        ASSERT_NE(window->session().libraries().resolveSymbol(QStringLiteral("Regulator_Linear:AMS1117-3.3")), nullptr);
    }

    Project* project() const { return window->session().project(); }

    // A real left click on the canvas at a scene point, the view centred on it first.
    void clickAt(const QPointF& scenePos)
    {
        window->view()->zoomCenteredOn(scenePos, 2.0);
        QWidget* viewport = window->view()->viewport();
        QTest::mouseMove(viewport, window->view()->mapFromScene(scenePos));
        QTest::mouseClick(viewport, Qt::LeftButton, {}, window->view()->mapFromScene(scenePos));
    }

    void placeAt(const char* libId, const QList<QPointF>& points)
    {
        emit window->paletteDock()->symbolPicked(QLatin1String(libId), 0);
        ASSERT_EQ(window->scene()->tool(), window->placeTool()) << libId;
        for (const QPointF& p : points)
            clickAt(p);
    }

    QStringList listedNets() const
    {
        QStringList texts;
        const QListWidget* list = window->netsDock()->netList();
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->item(i)->text());
        return texts;
    }

    const Component& component(const QString& refdes) const
    {
        for (const Component& c : project()->components) {
            if (c.refdes == refdes)
                return c;
        }
        ADD_FAILURE() << "no " << refdes.toStdString();
        static const Component none;
        return none;
    }
};

} // namespace

// Two ground ports are the one net GND, whatever wires they have; the regulator's pin named GND
// is on a net of its own, named after the part and pin, until a wire joins it to ground. The
// nets panel, the undo entry and the exported file all say GND.
TEST_F(NetNamesRoadTest, GroundPortsAndANewRegulatorNameTheirNetsAsKicadDoes)
{
    placeAt("Device:GND", {QPointF(1524, 1270), QPointF(2540, 1270)});
    placeAt("Regulator_Linear:AMS1117-3.3", {QPointF(1270, 1778)});
    window->actions().action(ActionId::SelectTool)->trigger();

    QStringList ports;
    for (const Component& c : project()->components) {
        if (isPowerClass(c.cls))
            ports.append(c.refdes);
    }
    ASSERT_EQ(ports.size(), 2);
    const Component& regulator = component(QStringLiteral("U1"));
    ASSERT_EQ(regulator.pins.size(), 3);
    ASSERT_EQ(regulator.pins.at(0).number, "1");
    ASSERT_EQ(regulator.pins.at(0).name, "GND");

    actionNamed(menuNamed(window.get(), "&View"), "Show &Nets")->trigger();
    QStringList listed = listedNets();
    listed.sort();
    EXPECT_EQ(listed,
              (QStringList{"GND  (2 pins)", "Net-(U1-1)  (1 pin)", "Net-(U1-2)  (1 pin)", "Net-(U1-3)  (1 pin)"}));

    // A wire from the regulator's GND pin, below its body, round to the first port joins it to
    // ground.
    const QPointF from = regulator.pins.at(0).wireXy;
    const QPointF to = component(ports.first()).pins.at(0).wireXy;
    const double below = from.y() + 50.8;
    QString drawnOn, error;
    window->actions().action(ActionId::WireTool)->trigger();
    ASSERT_TRUE(window->wireTool()->drawRun(
        window->scene(), {from, QPointF(from.x(), below), QPointF(to.x(), below), to}, &drawnOn, &error))
        << error.toStdString();
    window->actions().action(ActionId::SelectTool)->trigger();
    QUndoStack* stack = window->session().undoStack();
    EXPECT_EQ(stack->text(stack->index() - 1), "Draw wire on GND");
    EXPECT_EQ(component(QStringLiteral("U1")).pins.at(0).net, "GND");
    window->scene()->refreshKeepingSelection();
    listed = listedNets();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"GND  (3 pins)", "Net-(U1-2)  (1 pin)", "Net-(U1-3)  (1 pin)"}));

    // The file KiCad reads joins and names the three pins as the window shows them.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ASSERT_TRUE(window->session().exportKicad(out.path(), QStringLiteral("sheet"), &error)) << error.toStdString();
    const KicadFileView view = readKicadFileView(QDir(out.path()).filePath(QStringLiteral("sheet.kicad_sch")));
    EXPECT_TRUE(fileJoinsAs(view, projectPartition(*project())));
    const QMap<QString, QString> names = kicadFileNetNames(view);
    EXPECT_EQ(names.value(QStringLiteral("U1/1")), "GND");
    int onGround = 0;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        if (isPowerReference(it.key().section(QLatin1Char('/'), 0, 0)))
            onGround += it.value() == QLatin1String("GND") ? 1 : 0;
        else
            EXPECT_EQ(it.key(), "U1/1") << "only the wired pin is on a named net";
    }
    EXPECT_EQ(onGround, 2);
}
