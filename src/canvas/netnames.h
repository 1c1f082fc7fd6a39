#pragma once

#include <QString>

class Project;

// `base` when no net has that name (exact comparison), else base "_" n with the first n from 2
// upward that no net has.
QString uniqueNetName(const Project& project, const QString& base);
