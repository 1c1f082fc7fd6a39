#pragma once

#include <QString>

// True for a text that parses strictly as a URL whose scheme is http or https (any case).
// Everything else (file:, ftp:, javascript:, a bare name, blanks) is refused, so a datasheet or
// supplier field can never make the desktop open a local file or run a handler.
bool isWebUrl(const QString& text);

// Hands a web URL to the desktop's default browser and returns whether it was opened; any other
// text is not opened and gives false. Every link the program opens (datasheets, supplier product
// pages) goes through here.
bool openDatasheetUrl(const QString& text);

// Shows an existing local folder in the desktop's file manager; false for anything else.
bool openLocalFolder(const QString& path);
