#pragma once

#include <QList>
#include <QStringList>

#include "model/net.h"
#include "model/netjoin.h"

class Project;

// The nets joined where pin ends met after an edit (a part placed, moved, turned or dropped),
// made and taken back with that edit's command: the nets as they stood before the joins are
// kept, so that undo puts every net, pin and name back exactly.
class PinContactJoin
{
public:
    // Joins the nets that the pins of `components` meet (joinTouchingPins) and keeps the nets
    // as they were; true when anything was joined.
    bool apply(Project& project, const QList<int>& components, JoinOrder order = JoinOrder::Together);
    // Puts the nets back as apply found them; nothing when apply joined nothing.
    void revert(Project& project);
    // Whether the last apply joined nets (also after its revert): the views must then show the
    // nets again, not only the moved geometry.
    bool joined() const { return m_joined; }

private:
    QList<Net> m_nets;
    QList<QStringList> m_pinNets;
    int m_nextAnonNetId = 1;
    bool m_joined = false;
    bool m_held = false; // the saved nets wait for a revert
};
