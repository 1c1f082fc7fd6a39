#pragma once

#include "symbols/symboldef.h"

#include <QGraphicsView>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <ostream>

#include "testsettings.h"

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

class QGraphicsScene;

// Records the URLs handed to the desktop while installed for some schemes.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& schemes);
    ~UrlRecorder() override;
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList m_schemes;
};

using IsolatedSettings = TemporarySettings;

// Answers the modal dialogs that code under test opens, in order, from a polling timer. A
// dialog that comes when no answer is left is rejected and logged as "unexpected ...", so the
// test fails instead of hanging.
class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget*)>;
    ModalAnswerer();
    ModalAnswerer& then(Answer answer);
    static Answer button(int standardButton);    // a QMessageBox::StandardButton
    static Answer fileName(const QString& path); // a QFileDialog, accepted with the path
    static Answer reject();
    // "title: text" of every dialog seen.
    const QStringList& seen() const { return log; }
    int pending() const { return int(answers.size()); }

private:
    void poll();
    QTimer timer;
    QList<Answer> answers;
    QPointer<QWidget> last;
    QStringList log;
};

// A view on a scene at one pixel per scene unit, with the scene origin at the viewport centre,
// and mouse helpers that carry the held buttons into move events.
class ViewRig
{
public:
    explicit ViewRig(QGraphicsScene* scene, QGraphicsView* existing = nullptr);
    ~ViewRig();
    QGraphicsView* view() const { return m_view; }
    QPoint at(const QPointF& scenePos) const;
    void press(const QPointF& p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
    void move(const QPointF& p);
    void release(const QPointF& p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {});
    void click(const QPointF& p, Qt::KeyboardModifiers mods = {});
    void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers mods = {});
    void doubleClick(const QPointF& p);
    void key(Qt::Key key);
    // A right click and the context-menu event that follows it.
    void contextMenu(const QPointF& p);

private:
    std::unique_ptr<QGraphicsView> owned;
    QGraphicsView* m_view = nullptr;
    Qt::MouseButtons held;
};

// KiCad's installed symbol libraries; empty when KiCad is not installed.
QString kicadSymbolFile(const QString& library);

// Structural differences between two symbols (units, shapes, pins, fields, flags), one line
// each; empty when they agree.
QStringList symbolDifferences(const SymbolDef& expected, const SymbolDef& actual);
