#pragma once
// Where the main window opens.

#include <QRect>
#include <QSize>

// The window opens maximised on a screen at most this many pixels wide.
constexpr int kMaximiseScreenWidth = 1500;

bool ShouldMaximise(int screenWidth);

// A rectangle of `outer` size centred in `available` (the screen's work area);
// integer division truncates.
QRect CentredRect(const QSize &outer, const QRect &available);

class QScrollArea;
class QWidget;

// The main window's place at start: maximised on a screen at most
// kMaximiseScreenWidth pixels wide, else `outer` centred on the screen's work area.
void PlaceWindow(QWidget *window, const QSize &outer, const QRect &screenGeometry,
                 const QRect &availableGeometry);
// Once the window manager has added its frame: the outer size (frame included) made
// `outer` again and the window centred, unless maximised or full screen.
void CorrectForFrame(QWidget *window, const QSize &outer);
// A scrolled surface reaches to the right and bottom edges of its visible children
// (and a margin), so scroll bars appear only when the controls do not fit.
void FitSurfaceToChildren(QWidget *surface);
// The window's client area ScrollBox1: scrolled as needed, without a frame, the
// surface it scrolls kept at its own size.
QScrollArea *NewScrollBox(QWidget *window);
// The surface it scrolls, ScrollBox1Content, which holds the controls.
QWidget *NewScrollSurface();
