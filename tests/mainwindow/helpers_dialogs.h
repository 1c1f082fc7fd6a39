#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the modal dialogs and popup menus that code under test opens, in order, from a timer
// that polls while the dialog's own event loop runs. Each answer receives the dialog (or menu);
// the title and text of every dialog answered are recorded.
class DialogAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget*)>;

    DialogAnswerer();
    ~DialogAnswerer() override;

    DialogAnswerer& then(Answer answer);
    // Information boxes are then acknowledged as they come, apart from the answers in order, and
    // recorded like the others: for a road that tells what a file held that was not carried only
    // when it held some.
    DialogAnswerer& acknowledgingInformation();

    // Dialogs still waiting for their answer.
    int pending() const { return int(answers.size()); }
    // "title: text" of each dialog answered (text of message and input boxes; empty otherwise).
    // A dialog that comes when no answer is left is rejected and logged as "unexpected ...",
    // so that a test fails instead of waiting forever.
    const QStringList& seen() const { return log; }

    // Ready-made answers.
    static Answer clickButton(int standardButton); // a QMessageBox::StandardButton
    static Answer enterText(const QString& text);  // a QInputDialog, accepted
    static Answer cancel(); // a message box: its Cancel; any other dialog rejected; a menu closed
    static Answer chooseFile(const QString& path); // a QFileDialog, accepted with path
    // A popup menu: triggers the entry with this text; records every entry's text.
    static Answer chooseMenuEntry(const QString& text, QStringList* entries = nullptr);

private:
    void poll();

    QTimer timer;
    QList<Answer> answers;
    QPointer<QWidget> lastAnswered;
    Answer lastAnswer;
    int repeats = 0;
    bool acknowledgeInformation = false;
    QStringList log;
};
