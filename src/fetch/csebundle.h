#pragma once

#include <QString>
#include <QStringList>

class ZipReader;

// Helpers of the CSE provider for the downloaded model bundle and the consumed ".epw" files.

// Moves the file into "<inbox>/<subfolder>" (created) as "<stem>.<yyyyMMdd_hhmmss>.<suffix>",
// replacing a file of that name. Returns the new absolute path, or an empty text when the path or
// the inbox is empty or the move failed.
QString archiveEpw(const QString& path, const QString& inboxDir, const QString& subfolder);

// Writes "<path>.log" with the time of the failure and the reason; nothing for an empty path.
void writeFailureNote(const QString& path, const QString& reason);

// True for the instruction sheets that bundles carry beside the datasheet (by file name).
bool isHelperPdf(const QString& entryName);

// The bundle's datasheet among its PDF entries: the non-helper entry with the most page objects,
// the larger one on a tie, the first examined on a full tie; when every entry is a helper sheet,
// the first of the list. Empty for an empty list.
QString chooseDatasheetPdf(ZipReader& reader, const QStringList& pdfNames);
