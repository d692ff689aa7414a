/*
 * Tests the settings store against a config file in a fresh temporary folder per test. They cover
 * the key table's shape, the defaults on a fresh install, typed values surviving a reopen,
 * wrong-typed values reading as the key's default, and damaged files being copied aside before
 * anything is written, with only a few copies kept. They also cover read and save failures
 * reported through problem() and a change signal on every write. A restart is simulated by syncing
 * one store, letting it go out of scope, and opening a second store on the same path.
 */
#include "app/store/SettingsStore.h"

#include "app/store/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <set>

using namespace orbo;

namespace {

// Each test has its own temporary folder, so files one test leaves never reach another.
class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("OrboDisplay.conf"); }
};

// Each key's absent value must carry the QVariant type of its declared type, with Integer stored
// as LongLong. The set counts distinct names, so 31 is the number of different keys.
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
    // Reading a default does not store it, so the key is still absent from the file.
    EXPECT_FALSE(store.contains(keys::displayGainDb));
}

TEST_F(SettingsStoreTest, ValuesSurviveARestartWithTheirTypes) {
    {
        SettingsStore store(path());
        store.setValue(keys::saverAllScreens, false);
        store.setValue(keys::inputDeviceName, QStringLiteral("Monitor of Speakers, front"));
        // qint64 matches the LongLong type that Integer keys hold.
        store.setValue(keys::inputChannelPair, qint64(3));
        store.setValue(keys::displayGainDb, 7.25);
        store.setValue(keys::knobWaveStyle, QStringLiteral("contours"));
        // Same process: reads see the write at once.
        EXPECT_FALSE(store.boolean(keys::saverAllScreens));
        EXPECT_EQ(store.integer(keys::inputChannelPair), 3);
        // sync() writes the file before this store goes out of scope and the second one opens it.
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
    // The value written as it stands, bypassing the key's type.
    QVariant stored;
    QVariant expected;
};

class WrongTypeTest : public SettingsStoreTest, public ::testing::WithParamInterface<WrongType> {};

// Checked twice: straight after the write in the same process, then after a reopen from the file.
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

// A string or a number for a bool reads as the default; idlePatterns' default is true anyway. A
// whole-number double is taken as an integer (5.0 gives 5), but 2.5 is not. An integer is taken as
// a double (500 gives 500.0).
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

// A bad bool, a binary variant and a control-byte line with no "=" sit beside two good entries.
// The bad keys read as their defaults, and ribbonPetals and knobWaveStyle are still read.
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

// A file that cannot be read cleanly is never written over: its bytes are kept aside first,
// whatever could be read stays, and the next write makes a fresh file.
class DamagedFile : public SettingsStoreTest {
protected:
    void write(const QByteArray& bytes) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Kept copies are named after the settings file plus ".unreadable-" and a suffix, and sorted
    // by name. The test takes the last as the newest.
    QStringList copies() const {
        return QDir(dir.path()).entryList({"OrboDisplay.conf.unreadable-*"}, QDir::Files, QDir::Name);
    }
    QByteArray readCopy(const QString& name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(DamagedFile, RandomBytesAreKeptAsideBeforeAnythingIsWritten) {
    QByteArray bytes(4096, 0);
    // Fixed seed 7, so every run writes the same bytes.
    QRandomGenerator gen(7);
    for (char& b : bytes)
        b = char(gen.bounded(256));
    write("[General]\nknobWaveStyle=bars\n" + bytes);
    // The bytes are captured before the store opens, to compare the kept copy byte for byte.
    const QByteArray original = [&] {
        QFile f(path());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    SettingsStore store(path());
    ASSERT_EQ(copies().size(), 1);
    EXPECT_EQ(readCopy(copies().front()), original);
    EXPECT_EQ(store.string(keys::knobWaveStyle), "bars") << "what could be read stays";
    store.setValue(keys::lobeBands, 8.0);
    store.sync();
    SettingsStore again(path());
    EXPECT_EQ(again.string(keys::knobWaveStyle), "bars");
    EXPECT_EQ(again.real(keys::lobeBands), 8.0);
    // The synced file reads cleanly, so opening it again neither copies it nor reports a problem.
    EXPECT_EQ(copies().size(), 1) << "a clean file is not moved again";
    EXPECT_TRUE(again.problem().isEmpty());
}

TEST_F(DamagedFile, AnOversizedFileIsNotParsedButKept) {
    // The header plus maxBytes of filler puts the file over the limit. Even its readable first
    // line is not used, so the style stays at the "ribbon" default.
    write(QByteArray("[General]\nknobWaveStyle=bars\n") + QByteArray(SettingsFile::maxBytes, 'x'));
    SettingsStore store(path());
    EXPECT_EQ(store.string(keys::knobWaveStyle), "ribbon");
    ASSERT_EQ(copies().size(), 1);
    EXPECT_GT(readCopy(copies().front()).size(), SettingsFile::maxBytes);
}

TEST_F(DamagedFile, OnlyTheNewestFewCopiesAreKept) {
    // keptCopies + 2 damaged files, each ending in its own index. Only keptCopies copies may
    // remain, and the newest one, which ends in keptCopies + 1, sorts last.
    for (int i = 0; i < SettingsFile::keptCopies + 2; ++i) {
        write("[General\n\x01\x02" + QByteArray::number(i));
        SettingsStore store(path());
        QThread::msleep(2); // copies are named by the millisecond
    }
    EXPECT_EQ(copies().size(), SettingsFile::keptCopies);
    EXPECT_TRUE(readCopy(copies().back()).endsWith(QByteArray::number(SettingsFile::keptCopies + 1)));
}

TEST_F(DamagedFile, AReadOnlyStoreNeverMovesOrWritesTheFile) {
    write("[General\n\x01\x02 not ini\n");
    // Read-only access makes no copy even though the file is damaged.
    SettingsStore store(path(), SettingsStore::Access::ReadOnly);
    EXPECT_TRUE(copies().isEmpty());
}

// Nothing silent: a settings file that cannot be read or saved is said in words, and the
// program runs on with its settings in memory.
TEST_F(SettingsStoreTest, AnUnreadableFileIsLeftAloneAndSaidSo) {
    ASSERT_TRUE(QDir().mkpath(path())); // a folder where the file should be: open() fails
    SettingsStore store(path());
    // The message begins with a fixed phrase and the path, so the user can see which file failed.
    EXPECT_TRUE(store.problem().startsWith("Could not read the settings (" + path()))
        << store.problem().toStdString();
    store.setValue(keys::knobWaveStyle, QStringLiteral("bars"));
    store.sync();
    EXPECT_EQ(store.string(keys::knobWaveStyle), "bars") << "kept in memory";
    EXPECT_TRUE(QFileInfo(path()).isDir()) << "never written over";
}

// A plain file named "blocker" stands where the settings folder should be, so every save fails
// until it is removed. Saves run from the event loop, hence processEvents after each write. A
// repeated identical failure must not signal again, and the first save after removal clears the
// problem and writes "classic" to disk.
TEST_F(SettingsStoreTest, AFileThatCannotBeSavedIsSaidAndRetried) {
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the settings folder should be
    blocker.close();
    const QString inBlockedFolder = dir.filePath("blocker/OrboDisplay.conf");
    SettingsStore store(inBlockedFolder);
    QSignalSpy spy(&store, &SettingsStore::problemChanged);
    store.setValue(keys::knobWaveStyle, QStringLiteral("bars"));
    QCoreApplication::processEvents(); // the save runs from the event loop
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(store.problem().startsWith("Could not save the settings (" + inBlockedFolder))
        << store.problem().toStdString();
    store.setValue(keys::knobWaveStyle, QStringLiteral("bars"));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1) << "the same problem is said once";
    ASSERT_TRUE(blocker.remove());
    store.setValue(keys::knobWaveStyle, QStringLiteral("classic"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(store.problem().isEmpty());
    EXPECT_EQ(SettingsStore(inBlockedFolder).string(keys::knobWaveStyle), "classic");
}

// changed carries the key's name, and it fires on every setValue even when the value is the same.
TEST_F(SettingsStoreTest, EveryWriteSignalsItsKey) {
    SettingsStore store(path());
    QSignalSpy spy(&store, &SettingsStore::changed);
    store.setValue(keys::lobeBands, 8.0);
    store.setValue(keys::lobeBands, 8.0); // unchanged value still notifies
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), "lobeBands");
}

} // namespace
