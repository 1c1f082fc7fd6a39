#include "helpers_symedit.h"

#include <QDesktopServices>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <tuple>

ModalAnswerer::ModalAnswerer()
{
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
    timer.start();
}

ModalAnswerer& ModalAnswerer::then(Answer answer)
{
    answers.append(std::move(answer));
    return *this;
}

void ModalAnswerer::poll()
{
    QWidget* target = QApplication::activeModalWidget();
    if (!target || !target->isVisible() || target == last)
        return;
    last = target;
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(target))
        text = box->text();
    if (answers.isEmpty()) {
        log.append(QStringLiteral("unexpected ") + target->windowTitle() + QStringLiteral(": ") + text);
        reject()(target);
        return;
    }
    log.append(target->windowTitle() + QStringLiteral(": ") + text);
    answers.takeFirst()(target);
}

ModalAnswerer::Answer ModalAnswerer::button(int standardButton)
{
    return [standardButton](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QAbstractButton* b = box ? box->button(QMessageBox::StandardButton(standardButton)) : nullptr;
        // A dialog without that button is turned down rather than left open.
        if (b)
            b->click();
        else
            reject()(w);
    };
}

namespace {

// A file dialog takes a selected name into its name field only while that field has no focus,
// and whether it has depends on when the window was activated; the name is typed into the field
// itself. The dialog lists its folder on a thread of its own, so an accept that still leaves it
// open is tried again (and the dialog turned down after a few seconds, so a test fails instead of
// hanging).
void acceptFileName(QPointer<QFileDialog> dialog, const QString& path, int attemptsLeft)
{
    if (!dialog || !dialog->isVisible())
        return;
    if (attemptsLeft <= 0) {
        dialog->reject();
        return;
    }
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(path);
    if (auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        nameField->setText(path);
    static_cast<QDialog*>(dialog.data())->accept();
    if (dialog && dialog->isVisible())
        QTimer::singleShot(50, dialog.data(),
                           [dialog, path, attemptsLeft] { acceptFileName(dialog, path, attemptsLeft - 1); });
}

} // namespace

ModalAnswerer::Answer ModalAnswerer::fileName(const QString& path)
{
    return [path](QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w))
            acceptFileName(dialog, path, 100);
        else
            reject()(w);
    };
}

ModalAnswerer::Answer ModalAnswerer::reject()
{
    return [](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (QAbstractButton* b = box->button(QMessageBox::Cancel)) {
                b->click();
                return;
            }
            if (QAbstractButton* b = box->button(QMessageBox::No)) {
                b->click();
                return;
            }
        }
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
    };
}

ViewRig::ViewRig(QGraphicsScene* scene, QGraphicsView* existing)
{
    if (existing) {
        m_view = existing;
    } else {
        owned = std::make_unique<QGraphicsView>(scene);
        m_view = owned.get();
        m_view->resize(900, 900);
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view))
            qWarning("the test view was not exposed");
    }
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->resetTransform();
    m_view->centerOn(0, 0);
}

ViewRig::~ViewRig() = default;

QPoint ViewRig::at(const QPointF& scenePos) const
{
    return m_view->mapFromScene(scenePos);
}

void ViewRig::press(const QPointF& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    held |= button;
    QTest::mousePress(m_view->viewport(), button, mods, at(p));
}

void ViewRig::move(const QPointF& p)
{
    // QTest's move carries no buttons; this event carries the held ones, as a real drag does.
    const QPointF local(at(p));
    QMouseEvent ev(QEvent::MouseMove, local, m_view->viewport()->mapToGlobal(local), Qt::NoButton, held,
                   Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &ev);
}

void ViewRig::release(const QPointF& p, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    held &= ~Qt::MouseButtons(button);
    QTest::mouseRelease(m_view->viewport(), button, mods, at(p));
}

void ViewRig::click(const QPointF& p, Qt::KeyboardModifiers mods)
{
    press(p, Qt::LeftButton, mods);
    release(p, Qt::LeftButton, mods);
}

void ViewRig::drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers mods)
{
    press(from, Qt::LeftButton, mods);
    move((from + to) / 2.0);
    move(to);
    release(to, Qt::LeftButton, mods);
}

void ViewRig::doubleClick(const QPointF& p)
{
    const QPointF local(at(p));
    const QPointF global = m_view->viewport()->mapToGlobal(local);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &dbl);
    QMouseEvent up(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_view->viewport(), &up);
}

void ViewRig::contextMenu(const QPointF& p)
{
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, at(p));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at(p), m_view->viewport()->mapToGlobal(at(p)));
    QApplication::sendEvent(m_view->viewport(), &menu);
}

void ViewRig::key(Qt::Key key)
{
    QTest::keyClick(m_view->viewport(), key);
}

QString kicadSymbolFile(const QString& library)
{
    const QString path = QStringLiteral("/usr/share/kicad/symbols/") + library + QStringLiteral(".kicad_sym");
    return QFileInfo::exists(path) ? path : QString();
}

namespace {

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

bool nearPoint(const QPointF& a, const QPointF& b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y());
}

QString describePin(const SymbolPin& p)
{
    return QStringLiteral("%1 '%2' (%3, %4) %5deg len %6 type %7 shape %8 %9")
        .arg(p.number, p.name)
        .arg(p.x)
        .arg(p.y)
        .arg(p.angle)
        .arg(p.length)
        .arg(pinElectricalTypeName(p.electricalType))
        .arg(p.shape)
        .arg(p.visible ? "shown" : "hidden");
}

bool samePin(const SymbolPin& a, const SymbolPin& b)
{
    return a.number == b.number && a.name == b.name && near(a.x, b.x) && near(a.y, b.y) && a.angle == b.angle &&
        near(a.length, b.length) && a.electricalType == b.electricalType && a.shape == b.shape &&
        a.visible == b.visible;
}

QString describeShape(const SymbolPrimitive& p)
{
    QStringList points;
    for (const QPointF& pt : p.points)
        points << QStringLiteral("(%1, %2)").arg(pt.x()).arg(pt.y());
    return QStringLiteral("kind %1 [%2] r %3 '%4' fill %5 width %6")
        .arg(p.kind)
        .arg(points.join(QLatin1Char(' ')))
        .arg(p.radius)
        .arg(p.text)
        .arg(p.fillType)
        .arg(p.strokeWidth);
}

bool sameShape(const SymbolPrimitive& a, const SymbolPrimitive& b)
{
    if (a.kind != b.kind || a.points.size() != b.points.size() || !near(a.radius, b.radius) || a.text != b.text ||
        a.fillType != b.fillType)
        return false;
    // The library writer spells out a default (zero or negative) width as KiCad's default.
    if (a.strokeWidth > 0.0 && !near(a.strokeWidth, b.strokeWidth))
        return false;
    for (qsizetype i = 0; i < a.points.size(); ++i) {
        if (!nearPoint(a.points[i], b.points[i]))
            return false;
    }
    return true;
}

} // namespace

QStringList symbolDifferences(const SymbolDef& e, const SymbolDef& a)
{
    QStringList out;
    const QString who = e.libId + QStringLiteral(": ");
    if (e.name != a.name)
        out << who + QStringLiteral("name %1 became %2").arg(e.name, a.name);
    if (e.unitCount != a.unitCount)
        out << who + QStringLiteral("unit count %1 became %2").arg(e.unitCount).arg(a.unitCount);
    if (e.hasAlternateBodyStyle != a.hasAlternateBodyStyle)
        out << who + QStringLiteral("alternate body style lost or gained");
    if (e.power != a.power)
        out << who + QStringLiteral("power flag changed");
    if (e.pinNumbersHidden != a.pinNumbersHidden || e.pinNamesHidden != a.pinNamesHidden ||
        !near(e.pinNameOffset, a.pinNameOffset))
        out << who + QStringLiteral("pin label settings changed");
    if (e.units.size() != a.units.size()) {
        out << who + QStringLiteral("%1 sub-symbols became %2").arg(e.units.size()).arg(a.units.size());
        return out;
    }
    // Pins compare in number order: the editor lists them so and saves them in that order.
    auto sortedPins = [](QList<SymbolPin> pins) {
        std::stable_sort(pins.begin(), pins.end(), [](const SymbolPin& x, const SymbolPin& y) {
            return std::tie(x.number, x.name) < std::tie(y.number, y.name);
        });
        return pins;
    };
    for (qsizetype u = 0; u < e.units.size(); ++u) {
        SymbolUnit eu = e.units[u];
        SymbolUnit au = a.units[u];
        eu.pins = sortedPins(eu.pins);
        au.pins = sortedPins(au.pins);
        const QString where = who + QStringLiteral("unit %1 style %2: ").arg(eu.unit).arg(eu.bodyStyle);
        if (eu.unit != au.unit || eu.bodyStyle != au.bodyStyle)
            out << where + QStringLiteral("became unit %1 style %2").arg(au.unit).arg(au.bodyStyle);
        if (eu.pins.size() != au.pins.size()) {
            out << where + QStringLiteral("%1 pins became %2").arg(eu.pins.size()).arg(au.pins.size());
        } else {
            for (qsizetype i = 0; i < eu.pins.size(); ++i) {
                if (!samePin(eu.pins[i], au.pins[i]))
                    out << where + describePin(eu.pins[i]) + QStringLiteral(" became ") + describePin(au.pins[i]);
            }
        }
        if (eu.primitives.size() != au.primitives.size()) {
            out << where + QStringLiteral("%1 shapes became %2").arg(eu.primitives.size()).arg(au.primitives.size());
        } else {
            for (qsizetype i = 0; i < eu.primitives.size(); ++i) {
                if (!sameShape(eu.primitives[i], au.primitives[i]))
                    out << where + describeShape(eu.primitives[i]) + QStringLiteral(" became ") +
                            describeShape(au.primitives[i]);
            }
        }
    }
    for (auto it = e.properties.constBegin(); it != e.properties.constEnd(); ++it) {
        const auto other = a.properties.constFind(it.key());
        if (other == a.properties.constEnd())
            out << who + QStringLiteral("field %1 lost").arg(it.key());
        else if (other->value != it->value)
            out << who + QStringLiteral("field %1 '%2' became '%3'").arg(it.key(), it->value, other->value);
    }
    return out;
}

UrlRecorder::UrlRecorder(const QStringList& schemes)
    : m_schemes(schemes)
{
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlRecorder::~UrlRecorder()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}
