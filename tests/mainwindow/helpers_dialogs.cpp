#include "helpers_dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>

DialogAnswerer::DialogAnswerer()
{
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
    timer.start();
}

DialogAnswerer::~DialogAnswerer() = default;

DialogAnswerer& DialogAnswerer::then(Answer answer)
{
    answers.append(std::move(answer));
    return *this;
}

DialogAnswerer& DialogAnswerer::acknowledgingInformation()
{
    acknowledgeInformation = true;
    return *this;
}

void DialogAnswerer::poll()
{
    QWidget* target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::activeModalWidget();
    if (!target || !target->isVisible())
        return;
    // A dialog is answered once; the next answer waits for the next dialog. One that is still
    // open a while later (a file dialog still reading its folder ignores an early accept) gets
    // the same answer again.
    if (target == lastAnswered) {
        if (lastAnswer && ++repeats % 20 == 0)
            lastAnswer(target);
        return;
    }
    lastAnswered = target;
    repeats = 0;
    lastAnswer = nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(target);
        acknowledgeInformation && box && box->icon() == QMessageBox::Information) {
        log.append(box->windowTitle() + QStringLiteral(": ") + box->text());
        lastAnswer = clickButton(QMessageBox::Ok);
        lastAnswer(target);
        return;
    }
    if (answers.isEmpty()) {
        log.append(QStringLiteral("unexpected ") + target->windowTitle());
        cancel()(target);
        return;
    }

    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(target))
        text = box->text();
    else if (auto* input = qobject_cast<QInputDialog*>(target))
        text = input->labelText() + QLatin1Char('|') + input->textValue();
    log.append(target->windowTitle() + QStringLiteral(": ") + text);

    lastAnswer = answers.takeFirst();
    lastAnswer(target);
}

DialogAnswerer::Answer DialogAnswerer::clickButton(int standardButton)
{
    return [standardButton](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        if (QAbstractButton* button = box->button(QMessageBox::StandardButton(standardButton)))
            button->click();
    };
}

DialogAnswerer::Answer DialogAnswerer::enterText(const QString& text)
{
    return [text](QWidget* w) {
        if (auto* input = qobject_cast<QInputDialog*>(w)) {
            input->setTextValue(text);
            input->accept();
        }
    };
}

DialogAnswerer::Answer DialogAnswerer::cancel()
{
    return [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (QAbstractButton* button = box ? box->button(QMessageBox::Cancel) : nullptr)
            button->click();
        else if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->reject();
        else if (auto* menu = qobject_cast<QMenu*>(w))
            menu->close();
    };
}

DialogAnswerer::Answer DialogAnswerer::chooseFile(const QString& path)
{
    return [path](QWidget* w) {
        if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            dialog->selectFile(path);
            // selectFile leaves the name field alone while it has the focus, which the dialog
            // gives it once shown: type the name as a user would.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            // QFileDialog::accept is protected; through the base it still runs its override.
            static_cast<QDialog*>(dialog)->accept();
        }
    };
}

DialogAnswerer::Answer DialogAnswerer::chooseMenuEntry(const QString& text, QStringList* entries)
{
    return [text, entries](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (entries && !action->isSeparator())
                entries->append(action->text());
            if (action->text() == text)
                chosen = action;
        }
        if (!chosen) {
            menu->close();
            return;
        }
        // Return on the active entry goes the way of a user's choice, so exec() reports it.
        menu->setActiveAction(chosen);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &press);
    };
}
