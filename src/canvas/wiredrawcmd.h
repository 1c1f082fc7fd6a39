#pragma once

#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

#include "model/net.h"

class Project;

// Adds one drawn wire run to a net. Pins at either end of the run join the net (leaving the net
// they were on), and a net the run reaches (the absorbed net) is merged into it. Undo splits the
// nets again and puts every pin, pin reference and net name back as it was.
class WireDrawCmd : public QUndoCommand
{
public:
    static constexpr int Id = 5;

    WireDrawCmd(Project* project, const QString& netName, const QList<QPointF>& run, bool newNet,
                const QString& absorbedNet = QString(), QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;
    int id() const override { return Id; }

    // The run as stored: repeated points dropped, every diagonal step turned into one L-shaped
    // bend (the horizontal leg first when |dx| >= |dy|). Scene units.
    static QList<QPointF> storeRun(const QList<QPointF>& points);

    // The net name was handed out by Project::newAnonNetName just before the command was made,
    // raising the counter from `before`: undo lowers it again and redo raises it again, so that
    // undo leaves the document exactly as it was.
    void setAnonCounterBefore(int before) { anonCounterBefore = before; }

    const QList<QPointF>& run() const { return storedRun; }
    // The name the net carries after the last redo's automatic naming.
    QString resolvedName() const { return resolved; }

    // Every net name and pin net name, and the anonymous counter, at one moment: what a command
    // that lets Project::assignNetNames rename nets puts back before its undo.
    struct Names
    {
        QStringList nets;
        QList<QStringList> pins;
        int nextAnonNetId = 1;
        bool valid = false;
    };
    static Names captureNames(const Project& project);
    // Writes the names back when the nets and pins still line up with them; false otherwise.
    static bool restoreNames(Project& project, const Names& names);

private:
    struct PinNetChange
    {
        int component = -1;
        int pin = -1;
        QString oldNet;
    };
    // A pin reference taken out of the net a joining pin left.
    struct PinRefRemoval
    {
        QString net;
        int position = -1;
        QPair<QString, QString> ref;
    };

    bool mergeApplies() const;
    void joinPinsAt(const QPointF& end, int netIndex);

    Project* project = nullptr;
    QString netName;
    QString resolved;
    QList<QPointF> storedRun;
    bool newNet = false;
    QString absorbedName;
    Net absorbedSnapshot;
    int absorbedIndex = -1;
    int mergedSegments = 0;
    int mergedPinRefs = 0;
    QList<PinNetChange> pinNetChanges;
    QList<QPair<QString, QString>> addedPinRefs;
    QList<PinRefRemoval> removedPinRefs;
    bool createdNet = false;
    int anonCounterBefore = -1; // -1: the name was not handed out for this command
    int anonCounterAfter = -1;
    Names namesBefore;  // as redo found them
    Names namesUnnamed; // just before redo's automatic naming
};
