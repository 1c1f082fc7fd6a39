/*
 * Prints the size of a loaded project as four aligned lines on standard output, adding up the
 * polylines of its nets for the last one.
 */
#include "cli/projectreport.h"

#include "model/project.h"

#include <QByteArray>

int segmentCount(const Project& project)
{
    int segments = 0;
    // Nets with 2 and 3 polylines give 5.
    for (const Net& net : project.nets)
        segments += int(net.segments.size());
    return segments;
}

void writeProjectCounts(const Project& project)
{
    writeModeLine(stdout, QStringLiteral("  components : %1").arg(project.components.size()));
    writeModeLine(stdout, QStringLiteral("  nets       : %1").arg(project.nets.size()));
    writeModeLine(stdout, QStringLiteral("  pins       : %1").arg(project.pinCount()));
    writeModeLine(stdout, QStringLiteral("  segments   : %1").arg(segmentCount(project)));
}
