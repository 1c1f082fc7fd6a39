#pragma once

#include <QString>

#include <functional>

struct Component;
struct Net;
class Project;

// A reference split before its trailing digits: "R12" -> ("R", 12), "U1A" -> ("U1A", -1).
struct ReferenceKey
{
    QString prefix;
    qint64 number = -1; // -1 when there is no trailing digit or the run does not fit
    QString text;       // the whole reference
};

ReferenceKey splitTrailingNumber(const QString& reference);

// Order of references used by net naming: prefix, then number (-1 first), then the whole text,
// all case-sensitive.
bool referenceKeyLess(const ReferenceKey& a, const ReferenceKey& b);

// True for names the project makes itself: "Net-(...)" and "N$<n>" (case-sensitive).
bool isAutoNetName(const QString& name);

// The net a power port names: its value, trimmed, else its reference as stored; empty when both
// are. Ports of one such name are one net, whatever wires they have.
QString powerPortNetName(const Component& port);

// Text of the free text annotation lying on the net (within 2 mm of a wire vertex or a pin's
// wire point); empty when none does.
QString labelNetNameFor(const Net& net, const Project& project);

// `base` when no net has that name (exact comparison), else base "_" n with the first n from 2
// upward that no net has.
QString uniqueNetName(const Project& project, const QString& base);
// The same, with `taken` telling which names a net has.
QString uniqueNetName(const QString& base, const std::function<bool(const QString&)>& taken);
