// Device lists, the start-up choice and the device setters.
#include "ModelFixture.h"

#include <QSignalSpy>

namespace orbo::test {
namespace {

// An empty expected means no input is opened; deviceName then still reports the stored name.
struct StartupCase {
    const char* label;
    std::vector<SimDevice> devices;
    QString stored;
    AudioObjectId defaultInput;
    AudioObjectId defaultMonitor;
    QString expected; // empty: nothing opened
    DisplayModel::InputChoice choice;
};

class StartupChoice : public ModelFixture, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupChoice, OpensAndPersistsTheExpectedInput) {
    const StartupCase& c = GetParam();
    for (const SimDevice& d : c.devices)
        platform.addDevice(d);
    platform.setDefaultInput(c.defaultInput);
    platform.setDefaultMonitor(c.defaultMonitor);
    if (!c.stored.isEmpty()) settings.setValue(keys::inputDeviceName, c.stored);
    // Counts settings writes made during construction, to tell a freshly chosen name from a stored
    // one.
    QSignalSpy writes(&settings, &SettingsStore::changed);

    DisplayModel& m = makeModel();

    EXPECT_EQ(m.startupChoice(), c.choice);
    EXPECT_EQ(m.deviceName(), c.expected.isEmpty() ? c.stored : c.expected);
    EXPECT_EQ(m.running(), !c.expected.isEmpty());
    if (c.expected.isEmpty()) return;
    ASSERT_NE(platform.inputUnit(), nullptr);
    // The opened unit is bound to the device the model reports as selected.
    EXPECT_EQ(platform.inputUnit()->device, m.selectedDevice()->id);
    EXPECT_EQ(settings.string(keys::inputDeviceName), c.expected);
    // A stored name that is present is opened without writing it again.
    EXPECT_EQ(writes.count(), c.choice == DisplayModel::InputChoice::Stored ? 0 : 1);
}

using C = DisplayModel::InputChoice;
const SimDevice mic{1, "Built-in Mic", {2}, {}};
const SimDevice monitor{2, "Monitor of Speakers", {2}, {}};

// The cases fix the order of choice: a stored name that is present wins even over Orbo Stereo;
// otherwise preferred names win, matched without case and as substrings, and Orbo Stereo beats
// Orbo Virtual whatever the list order; then the default monitor, the default input, the first
// input, and none. An id of 0 means no default.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupChoice,
    ::testing::Values(
        StartupCase{"NameOrderBeatsListOrder",
                    {{5, "Orbo Virtual", {2}, {}}, {6, "Orbo Stereo", {2}, {}}},
                    "",
                    0,
                    0,
                    "Orbo Stereo",
                    C::Preferred},
        StartupCase{"LowerCaseIsPreferred",
                    {mic, {7, "orbo stereo", {2}, {}}},
                    "",
                    1,
                    0,
                    "orbo stereo",
                    C::Preferred},
        StartupCase{"ContainedNameMatches",
                    {mic, {8, "My Orbo Virtual Bus", {2}, {}}},
                    "",
                    1,
                    0,
                    "My Orbo Virtual Bus",
                    C::Preferred},
        StartupCase{"MonitorOfTheLoopbackSinkIsPreferred",
                    {mic, {9, "Monitor of Orbo Stereo", {2}, {}}},
                    "",
                    1,
                    0,
                    "Monitor of Orbo Stereo",
                    C::Preferred},
        StartupCase{"StoredNamePresent",
                    {mic, monitor, {6, "Orbo Stereo", {2}, {}}},
                    "Built-in Mic",
                    2,
                    2,
                    "Built-in Mic",
                    C::Stored},
        StartupCase{
            "MonitorBeforeDefaultInput", {mic, monitor}, "Gone", 1, 2, "Monitor of Speakers", C::Monitor},
        StartupCase{
            "StoredAbsentFallsToDefaultInput", {monitor, mic}, "Gone", 1, 0, "Built-in Mic", C::Default},
        StartupCase{"FirstWhenNoDefault", {monitor, mic}, "", 0, 0, "Monitor of Speakers", C::First},
        StartupCase{"NoInputs", {{3, "Speakers", {}, {2}}}, "Gone", 1, 0, "", C::None}),
    [](const auto& info) { return info.param.label; });

// With only output devices, nothing is opened and the status says so.
TEST_F(ModelFixture, NoInputsShowsNoAudioInputFound) {
    platform.addDevice(output(3, "Speakers"));
    DisplayModel& m = makeModel();
    EXPECT_EQ(m.status(), "No audio input found.");
    EXPECT_FALSE(m.running());
}

TEST_F(ModelFixture, ListsSplitByDirectionAndFilterPlayThroughTargets) {
    // The channel lists count per stream, so {2, 2} gives an input with 4 channels.
    platform.addDevice({1, "Aggregate", {2, 2}, {}}); // 4 inputs in 2 streams
    platform.addDevice({2, "Headphones", {}, {2}});   // outputs only
    platform.addDevice({3, "Orbo Stereo", {2}, {2}}); // loopback: never a target
    platform.addDevice({4, "Kitchen", {}, {2}, 44100, kTransportTypeAirPlay});
    platform.addDevice({5, "Interface", {8}, {8}}); // input and output
    settings.setValue(keys::inputDeviceName, "Interface");
    DisplayModel& m = makeModel();

    const std::vector<InputDevice> inputs{{1, "Aggregate", 4}, {3, "Orbo Stereo", 2}, {5, "Interface", 8}};
    // Inputs list the total channel count across all their streams.
    EXPECT_EQ(m.devices(), inputs);
    // The input being listened to is not offered for play-through either.
    const std::vector<OutputDevice> outputs{{2, "Headphones", false}, {4, "Kitchen", true}};
    EXPECT_EQ(m.outputDevices(), outputs);
}

TEST_F(ModelFixture, QueryFailuresLeaveDevicesOutOrFallBack) {
    // Named Device 1 below, so this device's name cannot be read and a name built from its id is
    // used instead.
    platform.addDevice({1, "Unreadable", {2}, {2}, 48000, kTransportTypeAirPlay, false});
    platform.addDevice({2, "Broken layout", {2}, {}});
    platform.addDevice({3, "Speaker", {}, {2}, 48000, kTransportTypeAirPlay});
    // The third argument targets a single device: the layout failure drops device 2 from the
    // inputs, and the transport failure leaves device 3 listed with false.
    platform.failAt(SimStep::StreamConfiguration, -10, 2);
    platform.failAt(SimStep::TransportType, -10, 3);
    DisplayModel& m = makeModel();
    EXPECT_EQ(m.devices(), (std::vector<InputDevice>{{1, "Device 1", 2}}));
    // The input chosen at start-up is not offered for play-through, although the lists were
    // read before it was chosen.
    EXPECT_EQ(m.outputDevices(), (std::vector<OutputDevice>{{3, "Speaker", false}}));

    // A failing device list empties both lists, while the capture already running is left alone.
    platform.failAt(SimStep::DeviceList, -10);
    m.refreshDevices();
    EXPECT_TRUE(m.devices().empty());
    EXPECT_TRUE(m.outputDevices().empty());
    EXPECT_TRUE(m.running()) << "a refresh never touches the running capture";
}

// Choosing the current input again still emits the change and opens a new unit, with the old one
// disposed so one unit stays live.
TEST_F(ModelFixture, SettingTheSameInputRestartsCapture) {
    platform.addDevice(input(1, "Mic"));
    DisplayModel& m = makeModel();
    const SimUnit* first = platform.inputUnit();
    ASSERT_NE(first, nullptr);
    const int firstSerial = first->serial();
    QSignalSpy spy(&m, &DisplayModel::deviceNameChanged);

    m.setDeviceName("Mic");

    EXPECT_EQ(spy.count(), 1);
    ASSERT_NE(platform.inputUnit(), nullptr);
    EXPECT_NE(platform.inputUnit()->serial(), firstSerial);
    EXPECT_EQ(platform.liveUnits(), 1);
}

TEST_F(ModelFixture, ChannelPairMovesAtOnceWithoutRestart) {
    platform.addDevice(input(1, "Interface", 8));
    DisplayModel& m = makeModel();
    const int serial = platform.inputUnit()->serial();

    // Pair 3 becomes offset 6, the first channel of the pair, it is stored, and the unit keeps its
    // serial, so nothing restarted.
    m.setChannelPair(3);

    EXPECT_EQ(CaptureProbe::of(m).pairOffset.load(), 6);
    EXPECT_EQ(settings.integer(keys::inputChannelPair), 3);
    EXPECT_EQ(platform.inputUnit()->serial(), serial);
}

TEST_F(ModelFixture, StoredChannelPairIsAppliedAtConstruction) {
    // A stored pair of 2 becomes offset 4 as soon as the model is built.
    settings.setValue(keys::inputChannelPair, 2);
    platform.addDevice(input(1, "Interface", 8));
    EXPECT_EQ(CaptureProbe::of(makeModel()).pairOffset.load(), 4);
}

TEST_F(ModelFixture, ActivationRefreshesListsButKeepsAVanishedChoice) {
    platform.addDevice(input(1, "Mic"));
    DisplayModel& m = makeModel();
    platform.removeDevice(1);
    platform.addDevice(input(2, "USB Mic"));

    // Activation rereads the lists, but the vanished Mic stays the chosen name and its capture
    // keeps running.
    m.applicationBecameActive();

    EXPECT_EQ(m.devices(), (std::vector<InputDevice>{{2, "USB Mic", 2}}));
    EXPECT_EQ(m.deviceName(), "Mic");
    EXPECT_TRUE(m.running());
}

} // namespace
} // namespace orbo::test
