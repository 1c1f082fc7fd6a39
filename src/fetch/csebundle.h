#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

class ZipReader;

// Helpers of the CSE provider for the downloaded model bundle and the consumed ".epw" files.

// True for a regular file that is no link: only such an EPW file is read, fetched and filed
// away. A folder, a device, a FIFO or a link (wherever it points) is left untouched.
bool isPlainEpwFile(const QString& path);

// Moves the file into "<inbox>/<subfolder>" (created) as "<stem>.<yyyyMMdd_hhmmss>.<suffix>",
// replacing a file of that name, wherever it lay before (a file the user pointed at elsewhere
// goes into the inbox too). Returns the new absolute path, or an empty text when the path or the
// inbox is empty, the path is no plain file (isPlainEpwFile) or the move failed.
QString archiveEpw(const QString& path, const QString& inboxDir, const QString& subfolder);

// Writes "<path>.log" with the time of the failure and the reason; nothing for an empty path.
void writeFailureNote(const QString& path, const QString& reason);

// True for the instruction sheets that bundles carry beside the datasheet (by file name).
bool isHelperPdf(const QString& entryName);

// The bundle's datasheet among its PDF entries: the non-helper entry with the most page objects,
// the larger one on a tie, the first examined on a full tie; when every entry is a helper sheet,
// the first of the list. Empty for an empty list.
// Each candidate is inflated once, within the datasheet cap and what is left of `*budget` (when
// given); candidates over either, and those left when `deadline` has passed, are not taken. The
// chosen entry's bytes go to `chosenBytes` (when given); they stay empty when the fallback entry
// could not be read within the limits.
QString chooseDatasheetPdf(ZipReader& reader, const QStringList& pdfNames, QByteArray* chosenBytes = nullptr,
                           qint64* budget = nullptr, const QDeadlineTimer& deadline = QDeadlineTimer::Forever);
