// The plug-in loaded from its built library: factory, interface queries and counts,
// initialisation from storage, the object tree's properties and the rate-change protocol.
#include "tests/driver/LoadedDriver.h"

#include <cstring>
#include <optional>

namespace orbo::driver::test {
namespace {

using DriverPlugInTest = LoadedDriverTest;

// Tests the driver as loaded from its built library through LoadedDriverTest. Only the factory
// symbol is exported, the factory and QueryInterface answer only known UUIDs and keep the
// reference count, every entry point refuses a reference that is not the driver's, and Initialize
// reads a stored SampleRate from the host. Table-driven tests check each object's properties for
// existence, size, settability, word, string, list and format values, and check how results shrink
// to whole entries. The last tests follow a rate change: setting a rate or format only asks the
// host for a configuration change, whose action is the rate's index in 44100, 48000, 88200, 96000.
// PerformDeviceConfigurationChange then applies the rate and stores it.
TEST_F(DriverPlugInTest, ExportsOnlyTheFactory) {
    EXPECT_NE(dlsym(library_, "OrboVirtualAudio_Create"), nullptr);
    for (const char* hidden : {"_ZN4orbo6driver16gDriverInterfaceE", "_ZN4orbo6driver10gRefCountE",
                               "_ZN4orbo6driver11gSampleRateE", "_ZN4orbo6driver5gRingE"})
        EXPECT_EQ(dlsym(library_, hidden), nullptr) << hidden;
}

TEST_F(DriverPlugInTest, FactoryAnswersOnlyThePlugInType) {
    const UUIDBytes zeros{};
    // The factory gives back the same driver reference the fixture already holds.
    EXPECT_EQ(factory(nullptr, &plugInTypeUUID), static_cast<void*>(driver.ref));
    EXPECT_EQ(factory(nullptr, &driverInterfaceUUID), nullptr);
    EXPECT_EQ(factory(nullptr, &unknownInterfaceUUID), nullptr);
    EXPECT_EQ(factory(nullptr, &zeros), nullptr);
    EXPECT_EQ(factory(nullptr, nullptr), nullptr);
    // The fixture's one QueryInterface is the only reference; the factory counted none.
    EXPECT_EQ(driver.table().AddRef(driver.ref), 2u);
}

TEST_F(DriverPlugInTest, QueryInterfaceCountsKnownInterfacesOnly) {
    auto& table = driver.table();
    // A UUID the driver does not know.
    const UUIDBytes unknown{{1, 2, 3}};
    void* out = nullptr;
    // The base interface UUID is accepted, returns the driver itself and counts one reference.
    EXPECT_EQ(table.QueryInterface(driver.ref, unknownInterfaceUUID, &out), status::ok);
    EXPECT_EQ(out, static_cast<void*>(driver.ref));
    out = nullptr;
    EXPECT_EQ(table.QueryInterface(driver.ref, unknown, &out), status::noInterface);
    // out is still null after the refused query.
    EXPECT_EQ(out, nullptr);
    int notDriver = 0;
    // A pointer that is not the driver's reference is refused even with a known UUID, and so is a
    // null out pointer.
    EXPECT_EQ(table.QueryInterface(&notDriver, driverInterfaceUUID, &out), status::badObject);
    EXPECT_EQ(table.QueryInterface(driver.ref, driverInterfaceUUID, nullptr), status::badObject);
    // Fixture's query + the base interface query above; the failures counted nothing.
    EXPECT_EQ(table.Release(driver.ref), 1u);
    EXPECT_EQ(table.Release(driver.ref), 0u);
    EXPECT_EQ(table.Release(driver.ref), 0u) << "the count never goes below zero";
    // Once the count has reached zero, AddRef starts again from zero.
    EXPECT_EQ(table.AddRef(driver.ref), 1u);
    // Counting calls on a foreign pointer return 0.
    EXPECT_EQ(table.AddRef(&notDriver), 0u);
    EXPECT_EQ(table.Release(&notDriver), 0u);
}

TEST_F(DriverPlugInTest, EveryEntryPointChecksTheDriver) {
    auto& t = driver.table();
    DriverInterface* otherTable = &t;
    DriverRef bad = &otherTable; // same table, but not the driver's reference
    const PropertyAddress name = address("lnam");
    uint32_t size = 0;
    char buffer[64];
    bool flag = false;
    double sampleTime;
    uint64_t hostTime, seed;
    EXPECT_EQ(t.Initialize(bad, host.interface()), status::badObject);
    EXPECT_EQ(t.AddDeviceClient(bad, kDevice, nullptr), status::badObject);
    EXPECT_EQ(t.PerformDeviceConfigurationChange(bad, kDevice, 1, nullptr), status::badObject);
    // The failure differs by call: HasProperty answers false, the four property calls return
    // illegalOperation, and the others return badObject.
    EXPECT_FALSE(t.HasProperty(bad, kDevice, 0, &name));
    EXPECT_EQ(t.IsPropertySettable(bad, kDevice, 0, &name, &flag), status::illegalOperation);
    EXPECT_EQ(t.GetPropertyDataSize(bad, kDevice, 0, &name, 0, nullptr, &size), status::illegalOperation);
    EXPECT_EQ(t.GetPropertyData(bad, kDevice, 0, &name, 0, nullptr, 64, &size, buffer),
              status::illegalOperation);
    EXPECT_EQ(t.SetPropertyData(bad, kDevice, 0, &name, 0, nullptr, 8, buffer), status::illegalOperation);
    EXPECT_EQ(t.StartIO(bad, kDevice, 0), status::badObject);
    EXPECT_EQ(t.StopIO(bad, kDevice, 0), status::badObject);
    EXPECT_EQ(t.GetZeroTimeStamp(bad, kDevice, 0, &sampleTime, &hostTime, &seed), status::badObject);
    EXPECT_EQ(t.WillDoIOOperation(bad, kDevice, 0, operation::readInput, &flag, &flag), status::badObject);
    EXPECT_EQ(t.DoIOOperation(bad, kDevice, kInput, 0, operation::readInput, 1, nullptr, buffer, nullptr),
              status::badObject);
}

TEST_F(DriverPlugInTest, DeviceLevelCallsOnlyAcceptTheDevice) {
    auto& t = driver.table();
    ObjectID created = 0;
    // The device is fixed, so creating or destroying one is unsupported.
    EXPECT_EQ(t.CreateDevice(driver.ref, nullptr, nullptr, &created), status::unsupportedOperation);
    EXPECT_EQ(t.DestroyDevice(driver.ref, kDevice), status::unsupportedOperation);
    EXPECT_EQ(t.AddDeviceClient(driver.ref, kDevice, nullptr), status::ok);
    EXPECT_EQ(t.RemoveDeviceClient(driver.ref, kDevice, nullptr), status::ok);
    // Client calls and StartIO take only the device's ID; a stream or the plug-in object is
    // badObject.
    EXPECT_EQ(t.AddDeviceClient(driver.ref, kInput, nullptr), status::badObject);
    EXPECT_EQ(t.RemoveDeviceClient(driver.ref, kPlugIn, nullptr), status::badObject);
    EXPECT_EQ(t.StartIO(driver.ref, kOutput, 0), status::badObject);
    EXPECT_EQ(t.AbortDeviceConfigurationChange(driver.ref, kDevice, 1, nullptr), status::ok);
}

// A stored SampleRate value, or none, and the rate Initialize should end with.
struct StoredRateCase {
    const char* name;
    // The cases store doubles and one string here, so an absent optional means nothing is stored
    // at all.
    std::optional<FakeHost::Stored> stored;
    double expected;
};

class StoredRateTest : public LoadedDriverTest, public ::testing::WithParamInterface<StoredRateCase> {};

TEST_P(StoredRateTest, InitializeTakesOnlyAValidStoredRate) {
    // Only cases with a value put it under SampleRate; the missing case leaves storage empty.
    if (GetParam().stored) host.storage["SampleRate"] = *GetParam().stored;
    initialize();
    EXPECT_EQ(driver.sampleRate(), GetParam().expected);
    EXPECT_EQ(host.objectsReleased, host.objectsHandedOut) << "the stored object is released in any case";
}

// Only the four listed rates are taken from storage; a near rate, zero, or the right number stored
// as a string falls back to 48000. Each case's name becomes the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Rates, StoredRateTest,
                         ::testing::Values(StoredRateCase{"missing", std::nullopt, 48000},
                                           StoredRateCase{"rate96k", 96000.0, 96000},
                                           StoredRateCase{"rate44k", 44100.0, 44100},
                                           StoredRateCase{"notARate", 48001.0, 48000},
                                           StoredRateCase{"nearlyARate", 44100.5, 48000},
                                           StoredRateCase{"zero", 0.0, 48000},
                                           StoredRateCase{"string", std::string("96000"), 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverPlugInTest, InitializeWithoutAHostFails) {
    EXPECT_EQ(driver.table().Initialize(driver.ref, nullptr), status::illegalOperation);
}

// Which properties each object has, their sizes and whether they are settable.
struct PropertyRow {
    ObjectID object;
    const char* selector;
    uint32_t scopeCode;
    // Whether HasProperty is true; when false, only the unknownProperty answers are checked.
    bool exists;
    // Bytes GetPropertyDataSize must report, for example 8 for a list of two ObjectIDs.
    uint32_t size;
    bool settable;
};

// Short names for the three scopes the table uses.
constexpr uint32_t G = scope::global, I = scope::input, O = scope::output;
// A scope other than global, input and output; the device answers stm# there with an empty list.
constexpr uint32_t kOtherScope = fourCC("play");

// Sizes follow the value types: 4 for a word or one ObjectID, 8 for a double, a string reference
// or two IDs, 0 for an empty list, 40 for one StreamBasicDescription, 64 for four 16-byte rate
// ranges and 224 for four 56-byte format entries. Plug-in lnam, nsrt on a stream, and objects 0
// and 5 do not exist.
const PropertyRow kPropertyRows[] = {
    {kPlugIn, "bcls", G, true, 4, false},   {kPlugIn, "clas", G, true, 4, false},
    {kPlugIn, "stdv", G, true, 4, false},   {kPlugIn, "lmak", G, true, 8, false},
    {kPlugIn, "ownd", G, true, 4, false},   {kPlugIn, "dev#", G, true, 4, false},
    {kPlugIn, "uidd", G, true, 4, false},   {kPlugIn, "box#", G, true, 0, false},
    {kPlugIn, "uidb", G, true, 4, false},   {kPlugIn, "rsrc", G, true, 8, false},
    {kPlugIn, "lnam", G, false, 0, false},  {kDevice, "bcls", G, true, 4, false},
    {kDevice, "lnam", G, true, 8, false},   {kDevice, "uid ", G, true, 8, false},
    {kDevice, "muid", G, true, 8, false},   {kDevice, "tran", G, true, 4, false},
    {kDevice, "akin", G, true, 4, false},   {kDevice, "goin", G, true, 4, false},
    {kDevice, "ctrl", G, true, 0, false},   {kDevice, "ring", G, true, 4, false},
    {kDevice, "nsrt", G, true, 8, true},    {kDevice, "nsr#", G, true, 64, false},
    {kDevice, "stm#", G, true, 8, false},   {kDevice, "stm#", I, true, 4, false},
    {kDevice, "stm#", O, true, 4, false},   {kDevice, "stm#", kOtherScope, true, 0, false},
    {kDevice, "ownd", G, true, 8, false},   {kDevice, "ownd", O, true, 4, false},
    {kDevice, "dch2", I, true, 8, false},   {kDevice, "dch2", G, false, 0, false},
    {kDevice, "dflt", O, true, 4, false},   {kDevice, "sflt", I, true, 4, false},
    {kDevice, "ltnc", I, true, 4, false},   {kDevice, "ltnc", O, true, 4, false},
    {kDevice, "ltnc", G, false, 0, false},  {kDevice, "saft", G, false, 0, false},
    {kDevice, "saft", O, true, 4, false},   {kDevice, "sact", G, false, 0, false},
    {kInput, "lnam", G, true, 8, false},    {kInput, "ownd", G, true, 0, false},
    {kInput, "sact", G, true, 4, true},     {kOutput, "sfmt", G, true, 40, true},
    {kOutput, "pft ", G, true, 40, true},   {kInput, "sfma", G, true, 224, false},
    {kOutput, "pfta", G, true, 224, false}, {kInput, "ltnc", G, true, 4, false},
    {kOutput, "nsrt", G, false, 0, false},  {0, "clas", G, false, 0, false},
    {5, "clas", G, false, 0, false},
};

class PropertyTableTest : public LoadedDriverTest, public ::testing::WithParamInterface<PropertyRow> {};

TEST_P(PropertyTableTest, ExistenceSizeAndSettable) {
    const PropertyRow& row = GetParam();
    auto& t = driver.table();
    // Every row uses element 7, and the expected results do not depend on it.
    const PropertyAddress addr{fourCCOf(row.selector), row.scopeCode, 7};
    EXPECT_EQ(t.HasProperty(driver.ref, row.object, 0, &addr), row.exists);
    // Both outputs start away from the expected values, so a call that does not set them fails.
    bool settable = !row.settable;
    uint32_t size = 12345;
    const OSStatus expected = row.exists ? status::ok : status::unknownProperty;
    EXPECT_EQ(t.IsPropertySettable(driver.ref, row.object, 0, &addr, &settable), expected);
    EXPECT_EQ(t.GetPropertyDataSize(driver.ref, row.object, 0, &addr, 0, nullptr, &size), expected);
    if (!row.exists) return;
    EXPECT_EQ(settable, row.settable);
    EXPECT_EQ(size, row.size);
    // A buffer of the announced size always gets the whole value.
    alignas(8) unsigned char buffer[256];
    const StringRef uid = nullptr;
    uint32_t got = 0;
    // An 8-byte null StringRef goes along as qualifier, which uidd needs to answer at full size;
    // the other properties are handed it too and still answer ok.
    EXPECT_EQ(driver.get(row.object, addr, size, buffer, &got, sizeof(uid), &uid), status::ok);
    EXPECT_EQ(got, size);
}

INSTANTIATE_TEST_SUITE_P(AllObjects, PropertyTableTest, ::testing::ValuesIn(kPropertyRows));

TEST_F(DriverPlugInTest, MissingPointersAreIllegal) {
    auto& t = driver.table();
    const PropertyAddress name = address("lnam");
    uint32_t size = 0;
    char buffer[8];
    // A missing address makes HasProperty false; every other missing pointer is illegalOperation.
    EXPECT_FALSE(t.HasProperty(driver.ref, kDevice, 0, nullptr));
    EXPECT_EQ(t.IsPropertySettable(driver.ref, kDevice, 0, &name, nullptr), status::illegalOperation);
    EXPECT_EQ(t.GetPropertyDataSize(driver.ref, kDevice, 0, nullptr, 0, nullptr, &size),
              status::illegalOperation);
    EXPECT_EQ(t.GetPropertyData(driver.ref, kDevice, 0, &name, 0, nullptr, 8, nullptr, buffer),
              status::illegalOperation);
    EXPECT_EQ(t.GetPropertyData(driver.ref, kDevice, 0, &name, 0, nullptr, 8, &size, nullptr),
              status::illegalOperation);
    EXPECT_EQ(t.SetPropertyData(driver.ref, kDevice, 0, &name, 0, nullptr, 8, nullptr),
              status::illegalOperation);
}

struct WordRow {
    ObjectID object;
    const char* selector;
    uint32_t scopeCode;
    uint32_t value;
};

// Each value is read with a 4-byte buffer, and the same selector can differ by object or scope:
// sdir is 1 on the input stream and 0 on the output stream.
const WordRow kWordRows[] = {
    {kPlugIn, "bcls", G, fourCC("aobj")},
    {kPlugIn, "clas", G, fourCC("aplg")},
    {kPlugIn, "stdv", G, 0},
    {kPlugIn, "uidb", G, 0},
    {kDevice, "clas", G, fourCC("adev")},
    {kDevice, "stdv", G, 1},
    {kDevice, "tran", G, fourCC("virt")},
    {kDevice, "clkd", G, 0},
    {kDevice, "livn", G, 1},
    {kDevice, "goin", G, 0},
    {kDevice, "hidn", G, 0},
    {kDevice, "cstb", G, 1},
    {kDevice, "ring", G, 16384},
    {kDevice, "dflt", I, 1},
    {kDevice, "sflt", O, 0},
    {kDevice, "ltnc", O, 0},
    {kDevice, "saft", I, 0},
    {kInput, "clas", G, fourCC("astr")},
    {kInput, "stdv", G, 2},
    {kInput, "sact", G, 1},
    {kOutput, "sact", G, 1},
    {kInput, "sdir", G, 1},
    {kOutput, "sdir", G, 0},
    {kOutput, "term", G, fourCC("line")},
    {kInput, "schn", G, 1},
    {kOutput, "ltnc", G, 0},
};

TEST_F(DriverPlugInTest, WordValues) {
    for (const WordRow& row : kWordRows) {
        const PropertyAddress addr{fourCCOf(row.selector), row.scopeCode, 0};
        uint32_t value = 0xDEADBEEF, size = 0;
        EXPECT_EQ(driver.get(row.object, addr, 4, &value, &size), status::ok) << row.selector;
        EXPECT_EQ(size, 4u) << row.selector;
        EXPECT_EQ(value, row.value) << row.object << " " << row.selector;
    }
}

TEST_F(DriverPlugInTest, Strings) {
    EXPECT_EQ(driver.string(kPlugIn, address("lmak")), "Fernwick");
    // The plug-in's rsrc string is empty.
    EXPECT_EQ(driver.string(kPlugIn, address("rsrc")), "");
    EXPECT_EQ(driver.string(kDevice, address("lnam")), "Orbo Stereo");
    EXPECT_EQ(driver.string(kDevice, address("lmak")), "Fernwick");
    EXPECT_EQ(driver.string(kInput, address("lnam")), "Orbo Stereo Input");
    EXPECT_EQ(driver.string(kOutput, address("lnam")), "Orbo Stereo Output");
    // The device and model UIDs must end in their own suffixes and share everything before them.
    const std::string uid = driver.string(kDevice, address("uid "));
    const std::string model = driver.string(kDevice, address("muid"));
    const std::string deviceSuffix = ".OrboVirtualStereo.device", modelSuffix = ".OrboVirtualStereo.model";
    ASSERT_GT(uid.size(), deviceSuffix.size());
    ASSERT_GT(model.size(), modelSuffix.size());
    EXPECT_EQ(uid.substr(uid.size() - deviceSuffix.size()), deviceSuffix);
    EXPECT_EQ(model.substr(model.size() - modelSuffix.size()), modelSuffix);
    EXPECT_EQ(uid.substr(0, uid.size() - deviceSuffix.size()),
              model.substr(0, model.size() - modelSuffix.size()));
}

TEST_F(DriverPlugInTest, FixedSizeValuesNeedTheirWholeSize) {
    alignas(8) unsigned char buffer[64];
    uint32_t size = 99;
    // Each buffer is one byte or more short of its value's size, which is 8, 8, 8, 40 and 4 in
    // turn.
    EXPECT_EQ(driver.get(kDevice, address("nsrt"), 7, buffer, &size), status::badPropertySize);
    EXPECT_EQ(driver.get(kDevice, address("lnam"), 4, buffer, &size), status::badPropertySize);
    EXPECT_EQ(driver.get(kDevice, address("dch2", I), 4, buffer, &size), status::badPropertySize);
    EXPECT_EQ(driver.get(kOutput, address("sfmt"), 39, buffer, &size), status::badPropertySize);
    EXPECT_EQ(driver.get(kDevice, address("goin"), 3, buffer, &size), status::badPropertySize);
    EXPECT_EQ(size, 99u) << "a failed call leaves the size alone";
    // In output scope dch2 answers 8 bytes holding two channel numbers, 1 and 2.
    EXPECT_EQ(driver.get(kDevice, address("dch2", O), 8, buffer, &size), status::ok);
    uint32_t channels[2];
    std::memcpy(channels, buffer, 8);
    EXPECT_EQ(channels[0], 1u);
    EXPECT_EQ(channels[1], 2u);
}

struct ListRow {
    ObjectID object;
    const char* selector;
    uint32_t scopeCode;
    // The bytes offered; the list is cut to the whole ObjectIDs that fit.
    uint32_t bufferSize;
    std::vector<ObjectID> expected;
};

TEST_F(DriverPlugInTest, ObjectListsReturnTheEntriesThatFit) {
    // The expected lists name the device 2 and the streams 3 (input) and 4 (output). A 3-byte
    // buffer holds no entry and a 7-byte one holds one, so stm# in global scope gives just {3}.
    // Empty lists such as box#, ctrl and the stream's ownd give size 0 at any buffer size.
    const ListRow rows[] = {
        {kPlugIn, "ownd", G, 4, {2}},  {kPlugIn, "ownd", G, 3, {}},
        {kPlugIn, "dev#", G, 8, {2}},  {kPlugIn, "dev#", G, 0, {}},
        {kPlugIn, "box#", G, 16, {}},  {kDevice, "akin", G, 2, {}},
        {kDevice, "akin", G, 4, {2}},  {kDevice, "stm#", I, 16, {3}},
        {kDevice, "stm#", O, 16, {4}}, {kDevice, "stm#", G, 16, {3, 4}},
        {kDevice, "stm#", G, 7, {3}},  {kDevice, "stm#", kOtherScope, 16, {}},
        {kDevice, "ownd", O, 16, {4}}, {kDevice, "ownd", G, 8, {3, 4}},
        {kDevice, "ctrl", G, 16, {}},  {kInput, "ownd", G, 16, {}},
    };
    for (const ListRow& row : rows) {
        const PropertyAddress addr{fourCCOf(row.selector), row.scopeCode, 0};
        ObjectID ids[4] = {};
        uint32_t size = 99;
        // size is preset to 99, which is no multiple of 4, so the size % 4 check also shows that
        // the size was written.
        EXPECT_EQ(driver.get(row.object, addr, row.bufferSize, ids, &size), status::ok) << row.selector;
        EXPECT_EQ(std::vector<ObjectID>(ids, ids + size / 4), row.expected)
            << row.object << " " << row.selector << " buffer " << row.bufferSize;
        EXPECT_EQ(size % 4, 0u);
    }
}

TEST_F(DriverPlugInTest, AvailableRatesReturnWholeRanges) {
    // Each range is 16 bytes and there are four: 100 bytes still give 64, 40 bytes give two ranges
    // (32), and 8 bytes give none.
    const std::pair<uint32_t, uint32_t> bufferToSize[] = {{64, 64}, {100, 64}, {40, 32},
                                                          {16, 16}, {8, 0},    {0, 0}};
    for (auto [buffer, expectedSize] : bufferToSize) {
        ValueRange ranges[8] = {};
        uint32_t size = 99;
        EXPECT_EQ(driver.get(kDevice, address("nsr#"), buffer, ranges, &size), status::ok);
        EXPECT_EQ(size, expectedSize) << "buffer " << buffer;
    }
    ValueRange ranges[4];
    uint32_t size = 0;
    ASSERT_EQ(driver.get(kDevice, address("nsr#"), sizeof(ranges), ranges, &size), status::ok);
    const double rates[] = {44100, 48000, 88200, 96000};
    for (int i = 0; i < 4; ++i) {
        // Each range is a single rate, with minimum equal to maximum.
        EXPECT_EQ(ranges[i].minimum, rates[i]);
        EXPECT_EQ(ranges[i].maximum, rates[i]);
    }
}

TEST_F(DriverPlugInTest, AvailableFormatsReturnWholeEntries) {
    for (const char* selector : {"sfma", "pfta"}) {
        for (ObjectID stream : {kInput, kOutput}) {
            const PropertyAddress addr{fourCCOf(selector), G, 0};
            StreamRangedDescription entries[4] = {};
            uint32_t size = 0;
            // A format entry is 56 bytes: 100 bytes hold one entry, 55 hold none, and 224 hold all
            // four.
            EXPECT_EQ(driver.get(stream, addr, 100, entries, &size), status::ok);
            EXPECT_EQ(size, 56u);
            EXPECT_EQ(driver.get(stream, addr, 55, entries, &size), status::ok);
            EXPECT_EQ(size, 0u);
            ASSERT_EQ(driver.get(stream, addr, sizeof(entries), entries, &size), status::ok);
            ASSERT_EQ(size, 224u);
            const double rates[] = {44100, 48000, 88200, 96000};
            for (int i = 0; i < 4; ++i) {
                const StreamBasicDescription& f = entries[i].format;
                EXPECT_EQ(f.sampleRate, rates[i]);
                EXPECT_EQ(entries[i].sampleRateRange.minimum, rates[i]);
                EXPECT_EQ(entries[i].sampleRateRange.maximum, rates[i]);
                EXPECT_EQ(f.formatID, fourCC("lpcm"));
                EXPECT_EQ(f.formatFlags, 9u);
                // 8 bytes per frame and per packet follow from two 32-bit channels and one frame
                // per packet.
                EXPECT_EQ(f.bytesPerPacket, 8u);
                EXPECT_EQ(f.framesPerPacket, 1u);
                EXPECT_EQ(f.bytesPerFrame, 8u);
                EXPECT_EQ(f.channelsPerFrame, 2u);
                EXPECT_EQ(f.bitsPerChannel, 32u);
                EXPECT_EQ(f.reserved, 0u);
            }
        }
    }
}

TEST_F(DriverPlugInTest, TranslateUIDToDevice) {
    const std::string uid = driver.string(kDevice, address("uid "));
    // Hand-built string objects made of kind, character pointer and length. other is one character
    // longer and prefix one shorter, so only same matches both in bytes and in length.
    const PlugInString same{{objectKind::string, nullptr}, uid.c_str(), uint32_t(uid.size())};
    const std::string longer = uid + "x";
    const PlugInString other{{objectKind::string, nullptr}, longer.c_str(), uint32_t(uid.size() + 1)};
    const PlugInString prefix{{objectKind::string, nullptr}, uid.c_str(), uint32_t(uid.size() - 1)};
    const PlugInNumber number{{objectKind::number, nullptr}, 2.0};
    const StringRef sameRef = &same, otherRef = &other, prefixRef = &prefix, nullRef = nullptr;
    // A number object passed where a string is expected; it must not match.
    const auto* numberRef = reinterpret_cast<StringRef>(&number);
    const PropertyAddress uidd = address("uidd");
    const std::pair<const StringRef*, ObjectID> cases[] = {
        {&sameRef, 2}, {&otherRef, 0}, {&prefixRef, 0}, {&nullRef, 0}, {&numberRef, 0}};
    for (auto [qualifier, expected] : cases) {
        uint32_t device = 99, size = 0;
        // With an 8-byte qualifier and a 4-byte result, a match gives device 2 and anything else
        // gives 0, always with status ok.
        EXPECT_EQ(driver.get(kPlugIn, uidd, 4, &device, &size, 8, qualifier), status::ok);
        EXPECT_EQ(device, expected);
    }
    uint32_t device = 99, size = 0;
    // The qualifier must be 8 bytes and a 2-byte result buffer is refused; each refusal leaves
    // device untouched.
    EXPECT_EQ(driver.get(kPlugIn, uidd, 4, &device, &size), status::badPropertySize) << "no qualifier";
    EXPECT_EQ(driver.get(kPlugIn, uidd, 4, &device, &size, 4, &sameRef), status::badPropertySize);
    EXPECT_EQ(driver.get(kPlugIn, uidd, 2, &device, &size, 8, &sameRef), status::badPropertySize);
    EXPECT_EQ(device, 99u);
}

TEST_F(DriverPlugInTest, SettingTheRateAsksTheHost) {
    initialize();
    double rate = 48000;
    // Asking for the current rate returns ok without a request.
    EXPECT_EQ(driver.set(kDevice, address("nsrt"), 8, &rate), status::ok);
    EXPECT_TRUE(host.requestedActions.empty()) << "the current rate needs no change";

    // Rates outside the four listed, including a fraction above 48000, are refused outright.
    for (double invalid : {44000.0, 0.0, -48000.0, 48000.5}) {
        EXPECT_EQ(driver.set(kDevice, address("nsrt"), 8, &invalid), status::illegalOperation) << invalid;
    }
    EXPECT_EQ(driver.set(kDevice, address("nsrt"), 4, &rate), status::badPropertySize);
    EXPECT_TRUE(host.requestedActions.empty());

    rate = 96000;
    // The host's status is passed back unchanged, and the request is still recorded as action 3.
    host.requestResult = OSStatus(fourCC("busy"));
    EXPECT_EQ(driver.set(kDevice, address("nsrt"), 8, &rate), OSStatus(fourCC("busy")))
        << "the host's answer";
    host.requestResult = status::ok;
    rate = 44100;
    EXPECT_EQ(driver.set(kDevice, address("nsrt"), 8, &rate), status::ok);
    // 3 comes from the refused 96000 request and 0 from 44100, each the rate's index.
    EXPECT_EQ(host.requestedActions, (std::vector<uint64_t>{3, 0}));
    EXPECT_EQ(driver.sampleRate(), 48000) << "the rate changes only when the host performs the change";
}

// The same float stereo format the available-format entries list, at the given rate.
StreamBasicDescription floatFormat(double rate) {
    return StreamBasicDescription{rate, fourCC("lpcm"), 9, 8, 1, 8, 2, 32, 0};
}

TEST_F(DriverPlugInTest, SettingAStreamFormatChecksItAndAsksForItsRate) {
    initialize();
    StreamBasicDescription integer16 = floatFormat(44100);
    integer16.formatFlags = 0xC; // signed integer, packed
    integer16.bitsPerChannel = 16;
    integer16.bytesPerFrame = integer16.bytesPerPacket = 4;
    StreamBasicDescription mono = floatFormat(44100);
    mono.channelsPerFrame = 1;
    StreamBasicDescription notPCM = floatFormat(44100);
    notPCM.formatID = fourCC("aac ");
    StreamBasicDescription oddRate = floatFormat(32000);
    // Each bad format leaves the float stereo one in a single respect: sample type, channel count,
    // format ID, or a rate not in the list. Both selectors on both streams refuse it.
    for (const auto& bad : {integer16, mono, notPCM, oddRate}) {
        EXPECT_EQ(driver.set(kOutput, address("sfmt"), 40, &bad), status::unsupportedFormat);
        EXPECT_EQ(driver.set(kInput, address("pft "), 40, &bad), status::unsupportedFormat);
    }
    const StreamBasicDescription same = floatFormat(48000);
    EXPECT_EQ(driver.set(kInput, address("sfmt"), 39, &same), status::badPropertySize);
    // The current 48000 format is accepted with no request.
    EXPECT_EQ(driver.set(kInput, address("sfmt"), 40, &same), status::ok);
    EXPECT_TRUE(host.requestedActions.empty());
    StreamBasicDescription looselyFilled = floatFormat(88200);
    looselyFilled.bytesPerFrame = 0; // not examined
    EXPECT_EQ(driver.set(kOutput, address("pft "), 40, &looselyFilled), status::ok);
    // 88200 is rate index 2, and the zero bytesPerFrame did not stop the request.
    EXPECT_EQ(host.requestedActions, (std::vector<uint64_t>{2}));
}

TEST_F(DriverPlugInTest, PerformingAChangeSetsStoresAndReportsTheRate) {
    initialize();
    auto& t = driver.table();
    // Action 4 is past the four rates, so the device refuses it; an action sent to a stream is
    // badObject.
    EXPECT_EQ(t.PerformDeviceConfigurationChange(driver.ref, kDevice, 4, nullptr), status::badDevice);
    EXPECT_EQ(t.PerformDeviceConfigurationChange(driver.ref, kInput, 1, nullptr), status::badObject);
    EXPECT_TRUE(host.storage.empty()) << "failed changes store nothing";
    EXPECT_EQ(driver.sampleRate(), 48000);

    EXPECT_EQ(t.PerformDeviceConfigurationChange(driver.ref, kDevice, 3, nullptr), status::ok);
    EXPECT_EQ(driver.sampleRate(), 96000);
    // Both stream formats follow the new rate.
    EXPECT_EQ(driver.value<StreamBasicDescription>(kInput, address("sfmt")).sampleRate, 96000);
    EXPECT_EQ(driver.value<StreamBasicDescription>(kOutput, address("pft ")).sampleRate, 96000);
    ASSERT_TRUE(host.storage.count("SampleRate"));
    // The rate is stored as a double under SampleRate.
    EXPECT_EQ(std::get<double>(host.storage["SampleRate"]), 96000.0);

    // The stored rate is what a later start of the server reads back.
    LoadedDriverTest::TearDown();
    LoadedDriverTest::SetUp();
    initialize();
    EXPECT_EQ(driver.sampleRate(), 96000);
}

TEST_F(DriverPlugInTest, StreamActivityIsReportedOnChange) {
    initialize();
    const uint32_t off = 0, on = 7;
    // Turning the input off leaves the output active.
    EXPECT_EQ(driver.set(kInput, address("sact"), 4, &off), status::ok);
    EXPECT_EQ(driver.value<uint32_t>(kInput, address("sact")), 0u);
    EXPECT_EQ(driver.value<uint32_t>(kOutput, address("sact")), 1u);
    // Setting the same value again succeeds without a report.
    EXPECT_EQ(driver.set(kInput, address("sact"), 4, &off), status::ok);
    EXPECT_EQ(driver.set(kInput, address("sact"), 2, &on), status::badPropertySize);
    // Any non-zero word turns the stream on, and it reads back as 1.
    EXPECT_EQ(driver.set(kInput, address("sact"), 4, &on), status::ok);
    EXPECT_EQ(driver.value<uint32_t>(kInput, address("sact")), 1u);
    ASSERT_EQ(host.changedProperties.size(), 2u) << "only real changes are reported";
    // Both reports name the input stream's sact in global scope, element 0.
    for (const auto& [object, changed] : host.changedProperties) {
        EXPECT_EQ(object, kInput);
        EXPECT_EQ(changed.selector, fourCC("sact"));
        EXPECT_EQ(changed.scope, scope::global);
        EXPECT_EQ(changed.element, 0u);
    }
}

TEST_F(DriverPlugInTest, ReadOnlyPropertiesCannotBeSet) {
    initialize();
    const uint32_t word = 1;
    const double rate = 96000;
    // Properties that exist but are read-only return unsupportedOperation.
    EXPECT_EQ(driver.set(kDevice, address("goin"), 4, &word), status::unsupportedOperation);
    EXPECT_EQ(driver.set(kPlugIn, address("clas"), 4, &word), status::unsupportedOperation);
    // nsrt exists only on the device, so on a stream it is unknown rather than read-only, and the
    // same holds for object 9.
    EXPECT_EQ(driver.set(kInput, address("nsrt"), 8, &rate), status::unknownProperty);
    EXPECT_EQ(driver.set(9, address("nsrt"), 8, &rate), status::unknownProperty);
    EXPECT_TRUE(host.requestedActions.empty());
}

} // namespace
} // namespace orbo::driver::test
