/*
 * Lets a test answer a popup menu or modal dialog that blocks its caller, and write its input
 * files. A repeating timer looks for a matching widget, hands it to the answer once, then watches
 * it until it closes or time runs out.
 */
#include "helpers_library.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace {

// A dialog is rejected and not just closed, so code waiting on exec() gets a cancelled result.
void closeModal(QWidget* widget)
{
    if (auto* menu = qobject_cast<QMenu*>(widget))
        menu->close();
    else if (auto* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

} // namespace

void answerNextModal(std::function<void(QWidget*)> answer, const char* className)
{
    // Shared between ticks through a shared_ptr. The QPointer turns null when the widget is
    // deleted, so later ticks can test it without touching a dead object.
    struct State
    {
        int ticks = 0;
        bool answered = false;
        QPointer<QWidget> target;
    };
    auto* timer = new QTimer;
    auto state = std::make_shared<State>();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, state, answer, className] {
        // 500 ticks of 10 ms make about 5 seconds, counted from the start of polling and not from
        // the answer.
        const bool late = ++state->ticks > 500;
        if (!state->answered) {
            QWidget* target = QApplication::activePopupWidget();
            if (!target)
                target = QApplication::activeModalWidget();
            if (target && target->isVisible() && (!className || target->inherits(className))) {
                // Set before the call, because the answer may run its own event loop in which this
                // timer fires again.
                state->answered = true;
                state->target = target;
                answer(target);
            } else if (late) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // An answer that left its dialog open is closed after a while.
        if (state->target && state->target->isVisible() && !late)
            return;
        if (state->target && state->target->isVisible())
            closeModal(state->target);
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
}

bool writeTextFile(const QString& path, const QByteArray& text)
{
    // The result of mkpath is not needed: if the folder is missing, opening the file fails and
    // false is returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(text) == text.size();
}
