/*
 * Prepares a property dock over a small document and drives it as a user would. SetUp builds on
 * the panel fixture: it fills the library and project, rebuilds the scene and only then connects
 * the dock to them. Tests then select components by index, type into editors and answer dialogs
 * from a timer.
 */
#include "helpers_dock.h"

#include "model/partkeys.h"

#include <QLineEdit>

namespace paneltest {

// Call this before the action that opens the dialog, because a modal exec() does not return until
// the dialog has closed.
void answerNextModal(std::function<void(QWidget*)> answer)
{
    // Polls until the dialog's own event loop shows it.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // Stopped before the answer runs, since an answer that processes events could otherwise be
        // started again by the next tick. deleteLater is used because the timer is still emitting
        // its signal.
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

void typeAndReturn(QWidget* edit, const QString& text)
{
    // Ctrl+A selects the old text so that typing replaces it. Empty text types nothing, so Delete
    // has to remove the selection.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void PropertyDockTest::SetUp()
{
    PanelTest::SetUp();
    library.insert(QStringLiteral("Device:R"), resistorSymbol());
    library.insert(QStringLiteral("Custom:DUAL"), dualUnitSymbol());

    Component u1 = part(QStringLiteral("U1"), QStringLiteral("ic"), QStringLiteral("~"), QStringLiteral("Custom:DUAL"));
    u1.unit = 2;
    Component x1 = part(QStringLiteral("X1"), QStringLiteral("connector"), QString());
    Component c1 = part(QStringLiteral("C1"), QStringLiteral("capacitor"), QStringLiteral("4k7"));
    c1.mirrored = true;
    c1.rotation = 450;
    c1.labelSide = TextAnchor::Free;
    c1.labelDistanceMm = 2.5;
    // Tests address components by position, so the order here must stay in step with the list in
    // the header.
    project.components = {
        part(QStringLiteral("R1"), QStringLiteral("resistor"), QStringLiteral("10k"), QStringLiteral("Device:R")),
        part(QStringLiteral("R2"), QStringLiteral("resistor"), QStringLiteral("10k"), QStringLiteral("Device:R")), u1,
        x1, c1};
    // The key is computed from component 3, X1, so the component list has to be filled first.
    BomMeta meta;
    meta.mpn = QStringLiteral("CONN-123");
    meta.datasheet = QStringLiteral(" ~ ");
    meta.website = QStringLiteral(" https://example.com/x1 ");
    project.bomMeta.insert(componentBomKey(project.components.at(3)), meta);
    rebuildScene();

    dock = std::make_unique<PropertyDock>();
    dock->setScene(scene.get());
    dock->setSymbolLibrary(&library);
    dock->setDocument(&project);
    dock->resize(360, 700);
    dock->show();
    // The tests reach into the Pins and Labels pages, which are otherwise built when first shown.
    dock->buildPages();
}

void PropertyDockTest::select(const QList<int>& indices)
{
    selectComponents(indices);
    dock->refresh();
}

} // namespace paneltest
