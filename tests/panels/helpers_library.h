#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>

#include "testsettings.h"

class QWidget;

using IsolatedSettings = TemporarySettings;

// Runs `answer` on the next modal dialog or popup menu that opens (polling from a timer, as a
// modal event loop runs), and rejects it if nothing else closed it within a few seconds, so a
// test never hangs on a dialog. With `className`, only a widget of that class is answered
// (others, such as a busy dialog before it, are passed over).
void answerNextModal(std::function<void(QWidget*)> answer, const char* className = nullptr);

// Writes `text` to `path`, creating folders; false when that fails.
bool writeTextFile(const QString& path, const QByteArray& text);
