#pragma once
// The program's own visual theme, on Qt's Fusion style.

#include <QString>

class QApplication;

// Applies the theme to the whole application. Returns an empty text on success,
// otherwise a description of the failure; the standard look then stays.
QString ApplyKorvaleTheme(QApplication &app);

// Before the application object is made: the window follows the desktop's scale
// factor, rounded to a whole number so that one-pixel lines (the grid, the edge strips)
// stay sharp; QT_SCALE_FACTOR_ROUNDING_POLICY in the environment still decides when set.
void PrepareDesktopScaling();
