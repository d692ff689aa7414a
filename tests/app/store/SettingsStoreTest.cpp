#include "app/store/SettingsStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using namespace orbo;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("OrboDisplay.conf"); }
};

TEST_F(SettingsStoreTest, TableHasEveryKeyOnceWithItsType) {
    std::set<std::string> names;
    for (const auto& key : settingKeys()) {
        names.insert(key.name);
        switch (key.type) {
        case SettingType::String:
            EXPECT_EQ(key.absent.typeId(), QMetaType::QString) << key.name;
            break;
        case SettingType::Bool:
            EXPECT_EQ(key.absent.typeId(), QMetaType::Bool) << key.name;
            break;
        case SettingType::Integer:
            EXPECT_EQ(key.absent.typeId(), QMetaType::LongLong) << key.name;
            break;
        case SettingType::Double:
            EXPECT_EQ(key.absent.typeId(), QMetaType::Double) << key.name;
            break;
        }
    }
    EXPECT_EQ(names.size(), 31u);
}

TEST_F(SettingsStoreTest, FreshInstallReadsTheDefaults) {
    SettingsStore store(path());
    EXPECT_EQ(store.string(keys::knobWaveStyle), "ribbon");
    EXPECT_EQ(store.real(keys::displayGainDb), -16.0);
    EXPECT_EQ(store.real(keys::displayLimiter), 0.0);
    EXPECT_EQ(store.real(keys::displayTargetDb), -20.0);
    EXPECT_EQ(store.real(keys::displayDelayMs), 0.0);
    EXPECT_TRUE(store.boolean(keys::idlePatterns));
    EXPECT_TRUE(store.boolean(keys::learnMusic));
    EXPECT_EQ(store.integer(keys::saverIdleMinutes), 0);
    EXPECT_FALSE(store.boolean(keys::saverRequirePassword));
    EXPECT_TRUE(store.boolean(keys::saverAllScreens));
    EXPECT_TRUE(store.boolean(keys::settingsPanelShown));
    EXPECT_EQ(store.real(keys::ribbonPetals), 24.0);
    EXPECT_EQ(store.real(keys::ribbonWindowSpinSpeed), 0.3);
    EXPECT_EQ(store.string(keys::inputDeviceName), "");
    EXPECT_FALSE(store.contains(keys::displayGainDb));
}

TEST_F(SettingsStoreTest, ValuesSurviveARestartWithTheirTypes) {
    {
        SettingsStore store(path());
        store.setValue(keys::saverAllScreens, false);
        store.setValue(keys::inputDeviceName, QStringLiteral("Monitor of Speakers, front"));
        store.setValue(keys::inputChannelPair, qint64(3));
        store.setValue(keys::displayGainDb, 7.25);
        store.setValue(keys::knobWaveStyle, QStringLiteral("contours"));
        // Same process: reads see the write at once.
        EXPECT_FALSE(store.boolean(keys::saverAllScreens));
        EXPECT_EQ(store.integer(keys::inputChannelPair), 3);
        store.sync();
    }
    SettingsStore store(path());
    EXPECT_FALSE(store.boolean(keys::saverAllScreens));
    EXPECT_TRUE(store.contains(keys::saverAllScreens));
    EXPECT_EQ(store.string(keys::inputDeviceName), "Monitor of Speakers, front");
    EXPECT_EQ(store.integer(keys::inputChannelPair), 3);
    EXPECT_EQ(store.real(keys::displayGainDb), 7.25);
    EXPECT_EQ(store.string(keys::knobWaveStyle), "contours");
}

// A value of another type reads as the key's absent value, whether it was written in
// this process or found in the file.
struct WrongType {
    const char* key;
    QVariant stored;
    QVariant expected;
};

class WrongTypeTest : public SettingsStoreTest, public ::testing::WithParamInterface<WrongType> {};

TEST_P(WrongTypeTest, ReadsAsAbsent) {
    const auto& c = GetParam();
    {
        SettingsStore store(path());
        store.setValue(c.key, c.stored);
        EXPECT_EQ(store.value(c.key), c.expected) << c.key << " in process";
        store.sync();
    }
    SettingsStore store(path());
    EXPECT_EQ(store.value(c.key), c.expected) << c.key << " after restart";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrongTypeTest,
    ::testing::Values(WrongType{keys::saverAllScreens, QStringLiteral("yes"), true},
                      WrongType{keys::idlePatterns, 1, true},
                      WrongType{keys::saverIdleMinutes, 2.5, qint64(0)},
                      WrongType{keys::saverIdleMinutes, QStringLiteral("ten"), qint64(0)},
                      WrongType{keys::displayGainDb, QStringLiteral("loud"), -16.0},
                      WrongType{keys::displayGainDb, true, -16.0},
                      WrongType{keys::inputChannelPair, QStringList{"a", "b"}, qint64(0)},
                      WrongType{keys::inputDeviceName, QStringList{"a", "b"}, QString()},
                      // integers are numbers too
                      WrongType{keys::displayDelayMs, 500, 500.0},
                      WrongType{keys::saverIdleMinutes, 5.0, qint64(5)}));

TEST_F(SettingsStoreTest, GarbageFileStartsOnTheDefaultsForThoseKeys) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nsaverAllScreens=maybe\ndisplayGainDb=@Variant(\\0\\0\\0\\x7f)\n"
               "ribbonPetals=12\n\x01\x02garbage line without equals\nknobWaveStyle=bars\n");
    file.close();
    SettingsStore store(path());
    EXPECT_TRUE(store.boolean(keys::saverAllScreens));
    EXPECT_EQ(store.real(keys::displayGainDb), -16.0);
    EXPECT_EQ(store.real(keys::ribbonPetals), 12.0);
    EXPECT_EQ(store.string(keys::knobWaveStyle), "bars");
}

TEST_F(SettingsStoreTest, EveryWriteSignalsItsKey) {
    SettingsStore store(path());
    QSignalSpy spy(&store, &SettingsStore::changed);
    store.setValue(keys::lobeBands, 8.0);
    store.setValue(keys::lobeBands, 8.0); // unchanged value still notifies
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), "lobeBands");
}

} // namespace
