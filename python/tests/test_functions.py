"""region_stats and false_colour on frames of a recording."""

import numpy as np
import pytest

import korvale


def test_region_stats_match_numpy_and_skip_nan(recording):
    temps = next(iter(korvale.open(recording))).temperatures.copy()
    temps[5, 7] = np.nan
    for x, y, w, h in [(0, 0, 32, 24), (3, 2, 10, 6), (30, 20, 10, 10), (7, 5, 1, 1), (-4, -4, 6, 6)]:
        s = korvale.region_stats(temps, x, y, w, h)
        box = temps[max(y, 0):y + h, max(x, 0):x + w]
        finite = box[np.isfinite(box)]
        assert s["count"] == finite.size
        if finite.size == 0:
            assert np.isnan(s["min"]) and s["min_at"] is None
            continue
        assert s["min"] == pytest.approx(finite.min()) and s["max"] == pytest.approx(finite.max())
        assert s["mean"] == pytest.approx(finite.mean(), rel=1e-6)
        mx, my = s["max_at"]
        assert temps[my, mx] == pytest.approx(s["max"])
    with pytest.raises(ValueError):
        korvale.region_stats(temps, 0, 0, 0, 4)


def test_false_colour_by_index_and_name(recording):
    temps = next(iter(korvale.open(recording))).temperatures.copy()
    temps[0, 0] = np.nan
    # The window's thirteen, then the palettes thermographers know by name.
    assert len(korvale.PALETTES) == 19
    assert korvale.PALETTES[13:] == ["Iron", "Rainbow HC", "White hot", "Black hot", "Arctic", "Lava"]
    seen = set()
    for index, name in enumerate(korvale.PALETTES):
        rgb = korvale.false_colour(temps, palette=index, lower=15, upper=35)
        assert rgb.shape == (24, 32, 3) and rgb.dtype == np.uint8
        np.testing.assert_array_equal(rgb, korvale.false_colour(temps, palette=name.lower(), lower=15, upper=35))
        assert (rgb[0, 0] == 0).all()
        seen.add(rgb.tobytes())
    # Each its own colours, but for White hot: the familiar name of the grey ramp.
    assert len(seen) == 18
    np.testing.assert_array_equal(
        korvale.false_colour(temps, palette="White hot", lower=15, upper=35),
        korvale.false_colour(temps, palette="Gray", lower=15, upper=35),
    )
    np.testing.assert_array_equal(
        korvale.false_colour(temps, palette="white-hot", lower=15, upper=35),
        korvale.false_colour(temps, palette=15, lower=15, upper=35),
    )
    gray = korvale.false_colour(np.array([[0.0, 10.0]]), palette="Gray")
    assert (gray[0, 0] == gray[0, 0, 0]).all() and gray[0, 1, 0] > gray[0, 0, 0]
    # White hot: the coldest black, the hottest white; Black hot the reverse.
    ends = np.array([[0.0, 10.0]])
    white_hot = korvale.false_colour(ends, palette="White hot")
    black_hot = korvale.false_colour(ends, palette="Black hot")
    assert (white_hot[0, 0] == 0).all() and (white_hot[0, 1] == 255).all()
    assert (black_hot[0, 0] == 255).all() and (black_hot[0, 1] == 0).all()
    for bad, error in [(19, ValueError), (-1, ValueError), ("Sepia", ValueError), (1.5, TypeError)]:
        with pytest.raises(error):
            korvale.false_colour(temps, palette=bad)
    with pytest.raises(ValueError, match="upper"):
        korvale.false_colour(temps, lower=20, upper=10)
