/*
 * Places the main window at start and builds its scrolled client area. PlaceWindow runs before the
 * window is shown, either maximising it on a narrow screen or centring the client area;
 * CorrectForFrame runs once the window manager has added the frame and shrinks the client so the
 * outer size matches. NewScrollBox and NewScrollSurface make the scroll area and its surface, and
 * FitSurfaceToChildren sizes the surface, which decides when scroll bars appear.
 */
#include "ui/mainwindow/WindowPlacement.h"

#include <QScreen>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

bool ShouldMaximise(int screenWidth) {
    return screenWidth <= kMaximiseScreenWidth;
}

QRect CentredRect(const QSize &outer, const QRect &available) {
    // E.g. outer width 1200 in a work area at left 0, width 1920: left = (1920 - 1200) / 2 = 360.
    const int left = available.left() + (available.width() - outer.width()) / 2;
    const int top = available.top() + (available.height() - outer.height()) / 2;
    return QRect(QPoint(left, top), outer);
}

void PlaceWindow(QWidget *window, const QSize &outer, const QRect &screenGeometry,
                 const QRect &availableGeometry) {
    if (ShouldMaximise(screenGeometry.width())) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    // Clears any earlier maximised state so the geometry set next takes effect.
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    // Before the window is shown its frame is unknown: the client area goes there, and
    // CorrectForFrame corrects for the frame once the window manager has added it.
    window->setGeometry(CentredRect(outer, availableGeometry));
}

void CorrectForFrame(QWidget *window, const QSize &outer) {
    if (window->isMaximized() || window->isFullScreen())
        return;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const int extraW = frame.width() - client.width();
    const int extraH = frame.height() - client.height();
    // No frame added yet: there is nothing to correct.
    if (extraW <= 0 && extraH <= 0)
        return;
    // E.g. outer 1200x800 with a frame adding 16x39 gives a client of 1184x761; max(…, 0) keeps a
    // negative difference from enlarging it.
    window->resize(outer.width() - std::max(extraW, 0), outer.height() - std::max(extraH, 0));
    if (QScreen *s = window->screen())
        window->move(CentredRect(outer, s->availableGeometry()).topLeft());
}

void FitSurfaceToChildren(QWidget *surface) {
    constexpr int kMargin = 8;
    int right = 0;
    int bottom = 0;
    for (const QWidget *w : surface->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isHidden())
            continue;
        right = std::max(right, w->x() + w->width());
        bottom = std::max(bottom, w->y() + w->height());
    }
    // With no visible children the surface is just the margin, 8x8.
    surface->setFixedSize(right + kMargin, bottom + kMargin);
}

QScrollArea *NewScrollBox(QWidget *window) {
    auto *box = new QScrollArea(window);
    box->setObjectName(QStringLiteral("ScrollBox1"));
    box->setFrameShape(QFrame::NoFrame);
    // The surface keeps its own fixed size, so that size, not the viewport's, decides scrolling.
    box->setWidgetResizable(false);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setBackgroundRole(QPalette::Window);
    return box;
}

QWidget *NewScrollSurface() {
    auto *surface = new QWidget;
    surface->setObjectName(QStringLiteral("ScrollBox1Content"));
    surface->setBackgroundRole(QPalette::Window);
    surface->setAutoFillBackground(true);
    return surface;
}
