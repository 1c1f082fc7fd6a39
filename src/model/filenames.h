#pragma once

#include <QString>

// A text safe to use as a file-name stem: every UTF-16 unit that is a letter or number, or one
// of "-", "." and "_", is kept; every other unit (white space included) becomes "_". An empty
// result becomes "sheet". Case and length are kept.
QString sanitizeFileStem(const QString& text);

// Why `name`, given for the files a save writes (an export's "<name>.kicad_sch"), cannot be used
// as it is: a line break or another control character (a file that names the others, as an
// Altium project does line by line, would gain lines of its own from it) or a folder separator
// (the files would land outside the chosen folder); empty when it can. "." and ".." are no names.
QString savedFileNameProblem(const QString& name);
