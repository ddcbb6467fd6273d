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
    assert len(korvale.PALETTES) == 13
    seen = set()
    for index, name in enumerate(korvale.PALETTES):
        rgb = korvale.false_colour(temps, palette=index, lower=15, upper=35)
        assert rgb.shape == (24, 32, 3) and rgb.dtype == np.uint8
        np.testing.assert_array_equal(rgb, korvale.false_colour(temps, palette=name.lower(), lower=15, upper=35))
        assert (rgb[0, 0] == 0).all()
        seen.add(rgb.tobytes())
    assert len(seen) == 13
    gray = korvale.false_colour(np.array([[0.0, 10.0]]), palette="Gray")
    assert (gray[0, 0] == gray[0, 0, 0]).all() and gray[0, 1, 0] > gray[0, 0, 0]
    for bad, error in [(13, ValueError), ("Sepia", ValueError), (1.5, TypeError)]:
        with pytest.raises(error):
            korvale.false_colour(temps, palette=bad)
    with pytest.raises(ValueError, match="upper"):
        korvale.false_colour(temps, lower=20, upper=10)
