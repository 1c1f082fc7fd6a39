#pragma once

#include <QString>

// "--phase3-test": runs the schematic-image pipeline headlessly. With an image the whole
// pipeline runs through its driver; without one only the sidecar, orientation, template pins
// and the BOM (and a net-less netlist when a path is given) are produced. Empty texts mean
// "not given" for the netlist path, the image and the debug folder. Creates no application
// object. Returns the exit status: 0 on success, 2 on failure.
int runPhase3Test(const QString& sidecarPath, const QString& bomPath, const QString& netlistPath,
                  const QString& imagePath, const QString& debugDir);
