#pragma once
// The mark of a picture that is no longer live: the picture greyed and dimmed, what
// is drawn over it greyed too (an alarm frame no longer red), and a plate in its
// middle saying so ("No signal", the time of the last frame). Painted into the
// picture as shown, so the big view and snapshots carry it as well.

#include <QString>

class QImage;

// `picture` is greyed and dimmed; `surface` (what is drawn over the picture: the
// picture itself, or a clear layer at the screen's resolution addressed in picture
// pixels) is greyed and takes the plate. `lastFrame` is the plate's second line
// (empty: none).
void PaintNoSignalMark(QImage &picture, QImage &surface, const QString &title, const QString &lastFrame);
