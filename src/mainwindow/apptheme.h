#pragma once

class QApplication;

// The two application themes, both on the "Fusion" style. They are process-wide: set on the
// application object, they colour every widget, dialog and menu.
//
// Light: the style's standard palette with greyer disabled texts.
void applyLightPalette(QApplication* app);
// Dark: a fixed palette of dark greys.
void applyDarkPalette(QApplication* app);
