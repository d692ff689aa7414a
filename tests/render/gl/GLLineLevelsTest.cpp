// Levels of a line batch: lines that may share a pixel never share a level, and a line
// always lies above the earlier lines it meets.
#include "render/canvas/gl/GLLineLevels.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace orbo::render::gl;

namespace {

struct Case {
    const char* name;
    std::vector<LineLevels::Box> boxes; // in batch order, on a 200x100 target
    std::vector<int> levels;
};

} // namespace

TEST(LineLevels, ALineGoesAboveTheEarlierLinesItMeets) {
    const double nan = std::nan("");
    const Case cases[] = {
        {"apart lines share the first level",
         {{0, 0, 20, 20}, {100, 0, 120, 20}, {0, 70, 20, 90}},
         {0, 0, 0}},
        {"a chain climbs", {{0, 0, 40, 10}, {30, 0, 70, 10}, {60, 0, 100, 10}}, {0, 1, 2}},
        {"a line over two levels goes above both",
         {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 150, 10}},
         {0, 1, 2}},
        {"a later line apart from the top one drops back down",
         {{0, 0, 10, 10}, {0, 0, 10, 10}, {120, 50, 130, 60}},
         {0, 1, 0}},
        {"reaches beyond the target still meet at its border",
         {{-50, -50, -40, -40}, {-10, -10, 5, 5}, {300, 300, 400, 400}, {190, 90, 199, 99}},
         {0, 1, 0, 1}},
        {"a box that is not a number meets everything",
         {{150, 60, 160, 70}, {nan, 0, 1, 1}, {0, 0, 5, 5}},
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        LineLevels levels;
        levels.begin(200, 100);
        std::vector<int> got;
        for (const LineLevels::Box& box : c.boxes)
            got.push_back(levels.place(box));
        EXPECT_EQ(got, c.levels) << c.name;
    }
}

TEST(LineLevels, ANewBatchStartsFromTheFirstLevel) {
    LineLevels levels;
    levels.begin(64, 64);
    levels.place({0, 0, 10, 10});
    levels.place({0, 0, 10, 10});
    EXPECT_EQ(levels.levels(), 2);
    levels.begin(64, 64);
    EXPECT_EQ(levels.place({0, 0, 10, 10}), 0);
}

// Items of a run (a surface's quads, drawn in order in one pass after their level's separate
// items) share the level of what they meet; separate items still go above whatever they meet.
TEST(LineLevels, RunItemsShareTheLevelOfWhatTheyMeet) {
    using Order = LineLevels::Order;
    struct Step {
        LineLevels::Box box;
        Order order;
        int level;
    };
    const struct {
        const char* name;
        std::vector<Step> steps; // on a 200x100 target
    } cases[] = {
        {"a run meeting nothing starts at the first level",
         {{{0, 0, 10, 10}, Order::InRun, 0}, {{0, 0, 10, 10}, Order::InRun, 0}}},
        {"a run item over a separate one shares its level",
         {{{0, 0, 10, 10}, Order::Above, 0}, {{0, 0, 10, 10}, Order::InRun, 0}}},
        {"a separate item over a run item goes above it",
         {{{0, 0, 10, 10}, Order::InRun, 0}, {{0, 0, 10, 10}, Order::Above, 1}}},
        {"a chain of separate items and runs climbs at each separate one",
         {{{0, 0, 10, 10}, Order::Above, 0},
          {{0, 0, 40, 10}, Order::InRun, 0},
          {{30, 0, 40, 10}, Order::Above, 1},
          {{30, 0, 70, 10}, Order::InRun, 1},
          {{150, 50, 160, 60}, Order::Above, 0}}},
    };
    for (const auto& c : cases) {
        LineLevels levels;
        levels.begin(200, 100);
        std::vector<int> got, want;
        for (const Step& s : c.steps) {
            got.push_back(levels.place({&s.box, 1}, s.order));
            want.push_back(s.level);
        }
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(LineLevels, AnItemReachesOverTheUnionOfItsBoxes) {
    // Two far boxes of one item: an item meeting either lands above it; one between does not.
    LineLevels levels;
    levels.begin(200, 100, 16);
    const LineLevels::Box apart[] = {{0, 0, 10, 10}, {180, 80, 190, 90}};
    EXPECT_EQ(levels.place(apart, LineLevels::Order::Above), 0);
    EXPECT_EQ(levels.place({180, 80, 185, 85}), 1);
    EXPECT_EQ(levels.place({90, 40, 100, 50}), 0);
}
