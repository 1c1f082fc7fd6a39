#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The step of a save that failed, for the caller's message.
enum class SaveStep { Open, Write, Commit };

// Writes `bytes` (text mode: line feeds become the platform's line end) to a temporary file that
// replaces `path` only once complete. On failure `error` (when given) gets message(step, reason)
// and the previous file at `path` is left as it was.
bool saveBytesAtomically(const QString& path, const QByteArray& bytes,
                         const std::function<QString(SaveStep, const QString& reason)>& message, QString* error);

// The same for binary content, written byte for byte.
bool saveBinaryAtomically(const QString& path, const QByteArray& bytes,
                          const std::function<QString(SaveStep, const QString& reason)>& message, QString* error);
