#pragma once

// What component items draw, read by every item at each paint and label layout. One set for
// the whole process: the main window loads it from the settings, flips it from the View menu
// and repaints the scene; nothing in the canvas writes it.
struct CanvasDisplayFlags
{
    bool showPinNumbers = true;   // setting "ui/show_pin_numbers"
    bool showRefdesLabels = true; // setting "ui/show_refdes_labels"
    bool showValueLabels = true;  // setting "ui/show_value_labels"
    bool showPinNames = true;     // setting "view/showPinLabels"
};

// The process-wide flags (GUI thread only).
CanvasDisplayFlags& canvasDisplayFlags();
