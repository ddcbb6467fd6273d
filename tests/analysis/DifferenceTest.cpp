// Differences of two readouts, "A.stat - B.stat": the forms accepted (spaces optional,
// names with '-', the frame), those refused with the region or statistic they name,
// and the value with a side that has none.

#include "analysis/Difference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace {

// The parser is given these names, and "frame" is accepted on either side without being listed
// here.
const std::vector<std::string> kRegions{"hot", "cold", "bay-2", "r_1"};

}  // namespace

TEST(Difference, AcceptsExactlyTheFormWithSpacesOptional) {
    using S = TReadoutStat;
    struct TCase {
        const char *Text;
        TDifference Expected;
    };
    // Each case also passes LooksLikeDifference, and its written-back text parses to the same
    // difference.
    const TCase cases[] = {
        {"hot.max - cold.avg", {{"hot", S::Max}, {"cold", S::Avg}}},
        {"hot.max-cold.avg", {{"hot", S::Max}, {"cold", S::Avg}}},
        {"  hot.min -cold.min\t", {{"hot", S::Min}, {"cold", S::Min}}},
        {"frame.max - frame.min", {{"frame", S::Max}, {"frame", S::Min}}},
        // A name with '-' in it: the name runs to its '.', so no spaces are needed.
        {"bay-2.max-r_1.avg", {{"bay-2", S::Max}, {"r_1", S::Avg}}},
        {"r_1.avg - bay-2.max", {{"r_1", S::Avg}, {"bay-2", S::Max}}},
        {"cold.avg - frame.avg", {{"cold", S::Avg}, {"frame", S::Avg}}},
    };
    for (const TCase &c : cases) {
        TDifference d;
        std::string why;
        // On success ParseDifference fills d and returns true; on failure, why holds the reason
        // printed here.
        ASSERT_TRUE(ParseDifference(c.Text, kRegions, d, why)) << c.Text << ": " << why;
        EXPECT_EQ(d, c.Expected) << c.Text;
        EXPECT_TRUE(LooksLikeDifference(c.Text)) << c.Text;
        // Written back in one way, which reads as the same difference.
        TDifference again;
        // Text() is parsed with the same region list, so any region name it writes must still
        // resolve to the same term.
        ASSERT_TRUE(ParseDifference(d.Text(), kRegions, again, why)) << d.Text() << ": " << why;
        EXPECT_EQ(again, d);
    }
    // The written form has single spaces around '-' and lowercase statistic names, whatever
    // spacing the input had.
    EXPECT_EQ((TDifference{{"hot", S::Max}, {"cold", S::Avg}}).Text(), "hot.max - cold.avg");
}

TEST(Difference, RefusesWithTheUnknownRegionOrStatisticNamed) {
    struct TCase {
        const char *Text;
        const char *Words;  // the reason must hold these
    };
    // Each reason comes from the code, not from the region list. An unknown name such as '2 * hot'
    // is quoted whole, because the region is everything before the '.'.
    const TCase cases[] = {
        {"hot.max - warm.avg", "no region named 'warm'"},
        {"oven.max - cold.avg", "no region named 'oven'"},
        {"hot.mean - cold.avg", "unknown statistic 'mean' of 'hot'"},
        {"hot.max - cold.median", "unknown statistic 'median' of 'cold'"},
        {"hot.max - cold.", "unknown statistic '' of 'cold'"},
        {"hot.Max - cold.avg", "unknown statistic 'Max'"},
        {"hot.max + cold.avg", "is not a difference A.stat - B.stat"},
        {"hot.max - cold", "is not a difference"},
        {"hot.max - cold.avg - hot.min", "is not a difference"},
        {"hot.max - cold.avg.x", "is not a difference"},
        {"hot.max cold.avg", "is not a difference"},
        {".max - cold.avg", "is not a difference"},
        {"hot.max - .avg", "is not a difference"},
        {"hot.max -", "is not a difference"},
        {"", "is not a difference"},
        {"2 * hot.max - cold.avg", "no region named '2 * hot'"},
    };
    for (const TCase &c : cases) {
        // It is pre-filled with a term no case can produce, so a parse that writes into d before
        // failing is caught.
        TDifference d{{"untouched", TReadoutStat::Min}, {"untouched", TReadoutStat::Min}};
        const TDifference before = d;
        std::string why;
        EXPECT_FALSE(ParseDifference(c.Text, kRegions, d, why)) << c.Text;
        EXPECT_NE(why.find(c.Words), std::string::npos) << c.Text << ": " << why;
        EXPECT_EQ(d, before) << c.Text << ": nothing half-read is kept";
    }
    // The reason lists what may be named.
    TDifference d;
    std::string why;
    // The unknown 'x' makes the reason list the names in kRegions order, followed by "or frame".
    ASSERT_FALSE(ParseDifference("x.max - hot.min", kRegions, d, why));
    EXPECT_NE(why.find("hot, cold, bay-2, r_1, or frame"), std::string::npos) << why;
}

TEST(Difference, PlainReadoutsAreNoDifference) {
    // A '-' inside one readout's name, as in "hot-spot.avg", does not make it a difference.
    for (const char *text : {"max", "avg", "door.max", "bay-2.min", "hot-spot.avg"})
        EXPECT_FALSE(LooksLikeDifference(text)) << text;
    // LooksLikeDifference is looser than the parser: "hot.max - x" and "a.b.c" count, though
    // ParseDifference refuses both.
    for (const char *text : {"hot.max-cold.avg", "hot.max - x", "a.b.c"})
        EXPECT_TRUE(LooksLikeDifference(text)) << text;
}

TEST(Difference, ValueIsASideMinusBSideAndNothingWithoutEither) {
    const std::map<std::string, double> max{{"hot", 80.5}, {"cold", 20.25}, {"frame", 81.0}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A term reads the region's max, less 1.0 for Min, so hot.min is 79.5. A region missing from
    // the map reads NaN.
    const auto value = [&](const TDifferenceTerm &t) {
        const auto it = max.find(t.Region);
        return it == max.end() ? nan : it->second + (t.Stat == TReadoutStat::Min ? -1.0 : 0.0);
    };
    const auto of = [&](const char *text) {
        TDifference d;
        std::string why;
        // "gone" is a known region for the parser but has no value, which tests the NaN path
        // separately from parsing.
        EXPECT_TRUE(ParseDifference(text, {"hot", "cold", "gone"}, d, why)) << why;
        return EvaluateDifference(d, value);
    };
    // 80.5 - 20.25 = 60.25: the A side minus the B side.
    EXPECT_DOUBLE_EQ(of("hot.max - cold.max"), 60.25);
    EXPECT_DOUBLE_EQ(of("cold.max - hot.max"), -60.25);
    // 80.5 - 79.5: both sides may name the same region.
    EXPECT_DOUBLE_EQ(of("hot.max - hot.min"), 1.0);
    EXPECT_DOUBLE_EQ(of("frame.max - hot.max"), 0.5);
    // NaN on either side makes the whole difference NaN, never a number.
    EXPECT_TRUE(std::isnan(of("gone.max - hot.max")));
    EXPECT_TRUE(std::isnan(of("hot.max - gone.avg")));
}
