#pragma once
// Where the picture's labels go so that none covers another or a marker: each label
// keeps the place it asks for when that place is free, else takes the nearest free
// place inside the picture (and is then drawn with a leader line to its marker).
// Plain C++ geometry in picture pixels, no Qt: it runs for every shown frame.

#include <cstdint>
#include <vector>

// A rectangle: left, top, width, height (right and bottom edges excluded).
struct TLabelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool Intersects(const TLabelRect &o) const {
        return !Empty() && !o.Empty() && x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
    friend bool operator==(const TLabelRect &, const TLabelRect &) = default;
};

struct TLabelRequest {
    TLabelRect Wanted;  // the label where it would go by itself
};

struct TLabelPlace {
    TLabelRect Box;
    bool Moved = false;  // not where it was wanted: drawn with a leader line
};

// Places the labels in order (the earlier ones have the first choice) inside a
// picture of width x height, clear of each other and of every rectangle in `markers`
// (crosses, spots, handles). A label that fits nowhere stays where it was wanted,
// moved inside the picture as far as it fits.
std::vector<TLabelPlace> PlaceLabels(const std::vector<TLabelRequest> &labels,
                                     const std::vector<TLabelRect> &markers, int width, int height);
