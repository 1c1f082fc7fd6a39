#pragma once

#include <QList>
#include <QMap>
#include <QString>

struct BomMeta;
struct Component;
struct Net;
struct SheetEntry;
struct TextAnnotation;
struct TitleBlock;
class Project;

// The one bound on the texts of a document (kMaxFileTextLength, model/filenumbers.h), applied to
// every text it holds: each field of a part, its other fields ("LCSC#") and pins, net names, the
// texts on the sheet, the BOM entries with their keys and offers, the title block and the sheet
// names. Every reader refuses a document that breaks it before anything lays it out, and every
// writer (netlist, project, KiCad, Altium) refuses to write one. Each function names the first
// text past the bound ("component \"R1\" field \"LCSC#\": 5242880 characters long (at most
// 100000)"), or is empty when there is none.

QString documentTextProblem(const QList<Component>& components, const QList<Net>& nets,
                            const QList<TextAnnotation>& texts);
QString bomMetaTextProblem(const QMap<QString, BomMeta>& bomMeta);
QString titleBlockTextProblem(const TitleBlock& block);
// A stored sheet: its name and everything on it.
QString sheetTextProblem(const SheetEntry& sheet);
// What one netlist file holds: the working set, its BOM entries, the title block and the page.
QString documentTextProblem(const Project& doc);
// Both bounds of one netlist file's content, numbers (documentNumberProblem) and texts
// (documentTextProblem), in one walk over its parts and nets: on a sheet too large for the
// processor's cache each walk reads them from memory again.
struct DocumentBoundProblems
{
    QString numbers;
    QString texts;
};
DocumentBoundProblems documentBoundProblems(const Project& doc);
// The whole project: the working set and every stored sheet.
QString projectTextProblem(const Project& project);
