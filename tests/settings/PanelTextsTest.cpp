// What the audio settings panel shows: value texts at their edges, the channel pairs, the
// play-through and input items, the idle choices and the samples text.
#include "settings/PanelTexts.h"

#include <gtest/gtest.h>

using namespace orbo;
using namespace orbo::panel;

// Each row sits at a rounding edge. Gain keeps the sign of any nonzero value even when it rounds
// to 0, so 0.2 gives "+0 dB" and -0.3 gives "-0 dB", while both zeros give a bare "0 dB". Limiter
// and delay cut the fraction off, so 0.999 gives "99%" and 250.7 gives "250 ms". Hold-at rounds to
// nearest, so -39.6 gives "-40 dB".
TEST(PanelTexts, ValueTexts) {
    struct Case {
        // A plain function pointer lets one table cover the four text functions, since all share
        // the double-to-QString signature.
        QString (*text)(double);
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {gainText, 0.0, "0 dB"},     {gainText, -0.0, "0 dB"},       {gainText, 0.2, "+0 dB"},
        {gainText, -0.3, "-0 dB"},   {gainText, 40.0, "+40 dB"},     {gainText, 12.0, "+12 dB"},
        {gainText, -6.0, "-6 dB"},   {gainText, -16.0, "-16 dB"},    {limiterText, 0.0, "Off"},
        {limiterText, 0.009, "Off"}, {limiterText, 0.01, "1%"},      {limiterText, 0.5, "50%"},
        {limiterText, 0.999, "99%"}, {limiterText, 1.0, "100%"},     {holdAtText, -20.0, "-20 dB"},
        {holdAtText, -6.4, "-6 dB"}, {holdAtText, -39.6, "-40 dB"},  {delayText, 250.7, "250 ms"},
        {delayText, 0.0, "0 ms"},    {delayText, 3000.0, "3000 ms"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text(c.value), QString::fromUtf8(c.expected)) << c.value;
    // limiterOff must agree with limiterText's "Off" edge: true just below 0.01, false at it.
    EXPECT_TRUE(limiterOff(0.009));
    EXPECT_FALSE(limiterOff(0.01));
}

TEST(PanelTexts, ChannelPairs) {
    // Collects only the titles, so the checks below compare readable lists instead of Choice
    // values.
    auto titles = [](std::int64_t channels) {
        QStringList list;
        for (const Choice& c : channelChoices(channels))
            list << c.title;
        return list;
    };
    // The pair row appears only above two channels; mono and stereo have nothing to choose.
    EXPECT_FALSE(showsChannelRow(1));
    EXPECT_FALSE(showsChannelRow(2));
    EXPECT_TRUE(showsChannelRow(3));
    EXPECT_EQ(selectedChannels(std::nullopt), 2); // no device counts as stereo
    EXPECT_EQ(titles(2), QStringList{"1 + 2"});
    // An odd count still makes a pair for its last channel: 3 channels give "3 + 4".
    EXPECT_EQ(titles(3), QStringList({"1 + 2", "3 + 4"}));
    EXPECT_EQ(titles(64).size(), 32);
    EXPECT_EQ(titles(64).last(), "63 + 64");
    // The list stops at 32 pairs, so 70 channels end at "63 + 64" like 64 do.
    EXPECT_EQ(titles(70).size(), 32);
    EXPECT_EQ(titles(70).last(), "63 + 64");
    const auto pairs = channelChoices(8);
    // Tags are zero-based pair indices: the fourth pair, "7 + 8", carries 3.
    EXPECT_EQ(pairs[3].tag.toLongLong(), 3);
}

TEST(PanelTexts, InputAndOutputItems) {
    const std::vector<InputDevice> inputs{{1, "Orbo Stereo", 2}, {2, "Studio 8", 8}};
    EXPECT_EQ(inputChoices(inputs, true, "Studio 8"),
              (std::vector<Choice>{{"Orbo Stereo", "Orbo Stereo"}, {"Studio 8", "Studio 8"}}));
    // A chosen input that is not there: "Choose…" carries its name, so it is what shows.
    EXPECT_EQ(inputChoices(inputs, false, "Gone").front(), (Choice{"Choose…", "Gone"}));
    // One "Choose…" item plus the two devices, so the missing name adds no item of its own.
    EXPECT_EQ(inputChoices(inputs, false, "Gone").size(), 3u);

    // The third field marks an AirPlay output: its title gains " (AirPlay)" while its tag keeps
    // the bare name.
    const std::vector<OutputDevice> outputs{{5, "Speakers", false}, {6, "Living Room", true}};
    EXPECT_EQ(outputChoices(outputs, ""),
              (std::vector<Choice>{
                  {"Off", QString()}, {"Speakers", "Speakers"}, {"Living Room (AirPlay)", "Living Room"}}));
    // A chosen output that went away stays listed, right after "Off".
    const auto missing = outputChoices(outputs, "Kitchen");
    ASSERT_EQ(missing.size(), 4u);
    EXPECT_EQ(missing[1], (Choice{"Kitchen", "Kitchen"}));
    // "Living Room" matches a tag, not the suffixed title, so no extra item is added.
    EXPECT_EQ(outputChoices(outputs, "Living Room").size(), 3u);
}

TEST(PanelTexts, IdleChoicesAndSamples) {
    QStringList titles;
    for (const Choice& c : idleChoices())
        titles << c.title;
    EXPECT_EQ(titles, QStringList({"Never", "1 minute idle", "2 minutes idle", "5 minutes idle",
                                   "10 minutes idle", "15 minutes idle", "30 minutes idle"}));
    // The tag is the minute count, not the index: item 3 carries 5.
    EXPECT_EQ(idleChoices()[3].tag.toLongLong(), 5);
    EXPECT_EQ(samplesText(0), "Random patterns until it has learned a few samples");
    // Counts below 2 show the waiting text, so "1 samples learned" never appears.
    EXPECT_EQ(samplesText(1), "Random patterns until it has learned a few samples");
    EXPECT_EQ(samplesText(2), "2 samples learned");
    EXPECT_EQ(samplesText(7), "7 samples learned");
}
