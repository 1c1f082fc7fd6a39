#pragma once

#include <QByteArray>
#include <QString>

// Uuids as KiCad files write them: lower case, 8-4-4-4-12, without braces.

// `text` in that form when it is a uuid at all (braces and capitals read too); empty otherwise,
// so that what is no uuid never passes for one.
QString normalizedUuid(const QString& text);

// A uuid made from `name` within the uuid `space` (a name-based one: the same two give the same
// uuid every time), for an item of a file that keeps no uuid of its own in the model: a file
// written twice from one document holds the same uuids.
QString uuidWithin(const QString& space, const QByteArray& name);
