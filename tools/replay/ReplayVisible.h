#pragma once
// korvale-replay --visible: the recording's visible camera track ("name.visible.mkv"
// beside the capture), read along with the thermal frames, and fused into their
// pictures as the window fuses a camera (compose's visible layer), with the alignment
// of each moment recorded beside it ("name.visible.json"). Only the pictures
// change: every temperature written comes from the thermal frame as ever.

#include "compose/PictureComposer.h"
#include "session/VisibleTrack.h"

#include <QImage>

#include <memory>
#include <string>

struct TMLX90640Published;

class TReplayVisible {
public:
    // Opens the track beside `capturePath`; `mode` is thermal, visible, blend, pip or
    // edges, `amount` Blend's thermal share. False with a message when there is no track
    // or it cannot be read.
    bool Open(const std::string &capturePath, const std::string &mode, int amount, std::string *error);
    // The track's frame shown at `seconds` since the capture's start: the last one at
    // or before it (null before the first). Times asked never go back.
    QImage At(double seconds);
    // The layer the frame at `seconds` is fused with.
    TVisibleLayer Layer(double seconds);
    // A copy of `frame` whose picture has the track's frame of `seconds` fused in.
    std::shared_ptr<const TMLX90640Published> Fused(const TMLX90640Published &frame, double seconds);
    // Where a damaged track stopped being read (empty when it read whole so far).
    std::string Damage() const { return fDamage; }

private:
    TVisibleTrackReader fReader;
    TVisibleTrackAlignment fAlignment;  // as recorded beside the track (may be empty)
    TVisibleLayer fLayer;
    TVisibleTrackFrame fNext;
    bool fHasNext = false;
    QImage fShown;
    std::string fDamage;
};
