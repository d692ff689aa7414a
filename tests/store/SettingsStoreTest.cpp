#include "store/SettingsStore.h"

#include "store/FileCare.h"
#include "store/SettingsFile.h"
#include "store/SettingsMirror.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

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
    EXPECT_EQ(names.size(), 32u);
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

// A file that cannot be read cleanly is never written over: its bytes are kept aside first,
// whatever could be read stays, and the next write makes a fresh file.
class DamagedFile : public SettingsStoreTest {
protected:
    void write(const QByteArray& bytes) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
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
    QRandomGenerator gen(7);
    for (char& b : bytes)
        b = char(gen.bounded(256));
    write("[General]\nknobWaveStyle=bars\n" + bytes);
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
    EXPECT_EQ(copies().size(), 1) << "a clean file is not moved again";
    EXPECT_TRUE(again.problem().isEmpty());
}

TEST_F(DamagedFile, AnOversizedFileIsNotParsedButKept) {
    write(QByteArray("[General]\nknobWaveStyle=bars\n") + QByteArray(SettingsFile::maxBytes, 'x'));
    SettingsStore store(path());
    EXPECT_EQ(store.string(keys::knobWaveStyle), "ribbon");
    ASSERT_EQ(copies().size(), 1);
    EXPECT_GT(readCopy(copies().front()).size(), SettingsFile::maxBytes);
}

TEST_F(DamagedFile, OnlyTheNewestFewCopiesAreKept) {
    for (int i = 0; i < FileCare::keptCopies + 2; ++i) {
        write("[General\n\x01\x02" + QByteArray::number(i));
        SettingsStore store(path());
        QThread::msleep(2); // copies are named by the millisecond
    }
    EXPECT_EQ(copies().size(), FileCare::keptCopies);
    EXPECT_TRUE(readCopy(copies().back()).endsWith(QByteArray::number(FileCare::keptCopies + 1)));
}

TEST_F(DamagedFile, AReadOnlyStoreNeverMovesOrWritesTheFile) {
    write("[General\n\x01\x02 not ini\n");
    SettingsStore store(path(), SettingsStore::Access::ReadOnly);
    EXPECT_TRUE(copies().isEmpty());
}

// Nothing silent: a settings file that cannot be read or saved is said in words, and the
// program runs on with its settings in memory.
TEST_F(SettingsStoreTest, AnUnreadableFileIsLeftAloneAndSaidSo) {
    ASSERT_TRUE(QDir().mkpath(path())); // a folder where the file should be: open() fails
    SettingsStore store(path());
    EXPECT_TRUE(store.problem().startsWith("Could not read the settings (" + path()))
        << store.problem().toStdString();
    store.setValue(keys::knobWaveStyle, QStringLiteral("bars"));
    store.sync();
    EXPECT_EQ(store.string(keys::knobWaveStyle), "bars") << "kept in memory";
    EXPECT_TRUE(QFileInfo(path()).isDir()) << "never written over";
}

TEST_F(SettingsStoreTest, AFileThatCannotBeSavedIsSaidAndRetried) {
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the settings folder should be
    blocker.close();
    const QString inBlockedFolder = dir.filePath("blocker/OrboDisplay.conf");
    SettingsStore store(inBlockedFolder);
    QSignalSpy spy(&store, &SettingsStore::problemChanged);
    store.setValue(keys::knobWaveStyle, QStringLiteral("bars"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() == 1; }, 10000)) << "the write runs by itself";
    EXPECT_TRUE(
        store.problem().startsWith("Could not save the settings (" + inBlockedFolder + ": cannot create"))
        << store.problem().toStdString();
    store.setValue(keys::knobWaveStyle, QStringLiteral("bars"));
    store.sync();
    EXPECT_EQ(spy.count(), 1) << "the same problem is said once";
    ASSERT_TRUE(blocker.remove());
    store.setValue(keys::knobWaveStyle, QStringLiteral("classic"));
    store.sync();
    EXPECT_TRUE(store.problem().isEmpty());
    EXPECT_EQ(SettingsStore(inBlockedFolder).string(keys::knobWaveStyle), "classic");
}

TEST_F(SettingsStoreTest, EveryWriteSignalsItsKey) {
    SettingsStore store(path());
    QSignalSpy spy(&store, &SettingsStore::changed);
    store.setValue(keys::lobeBands, 8.0);
    store.setValue(keys::lobeBands, 8.0); // unchanged value still notifies
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), "lobeBands");
}

// A slider dragged for a second: every value is in memory at once, the file is written only a
// few times, and the last value is in it soon after the drag.
TEST_F(SettingsStoreTest, ADragWritesTheFileAFewTimesAndEndsWithTheLastValue) {
    SettingsStore store(path());
    QSet<quint64> files; // every write puts a new file in place
    const auto look = [&] {
        struct stat info {};
        if (::stat(QFile::encodeName(path()).constData(), &info) == 0) files.insert(quint64(info.st_ino));
    };
    QElapsedTimer drag;
    drag.start();
    int value = 0;
    while (drag.elapsed() < 1000) {
        store.setValue(keys::ribbonPetals, double(++value));
        EXPECT_EQ(store.real(keys::ribbonPetals), double(value));
        QTest::qWait(10);
        look();
    }
    const auto lastValueInFile = [&] {
        look();
        return SettingsStore(path(), SettingsStore::Access::ReadOnly).real(keys::ribbonPetals) == value;
    };
    EXPECT_TRUE(QTest::qWaitFor(lastValueInFile, 10000));
    EXPECT_GT(value, 20);
    EXPECT_GE(files.size(), 1);
    // A write at the start, then at most one every 0.4 s, and the last one after the drag.
    EXPECT_LE(files.size(), 1000 / SettingsMirror::writeIntervalMs + 2) << value << " changes";
}

// What another program (or a hand in an editor) changes in the file comes back as changes of
// those keys within a second, however the editor writes; the program's own writes never do.
class OutsideEdit : public SettingsStoreTest {
protected:
    enum class How { InPlace, Rename, Append };
    QByteArray readFile() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void edit(const QByteArray& content, How how) const {
        if (how == How::Rename) {
            QFile temp(path() + ".edit~");
            ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
            temp.write(content);
            temp.close();
            ASSERT_EQ(::rename(QFile::encodeName(temp.fileName()), QFile::encodeName(path())), 0);
            return;
        }
        QFile file(path());
        ASSERT_TRUE(
            file.open(how == How::Append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // Waits for the next changedOutside and returns its keys, sorted.
    static QStringList nextOutsideChange(QSignalSpy& spy) {
        if (spy.isEmpty() && !spy.wait(5000)) return {"(none within 5 s)"};
        QStringList keys = spy.takeFirst().at(0).toStringList();
        keys.sort();
        return keys;
    }
};

TEST_F(OutsideEdit, IsAppliedWhateverWayTheEditorWrites) {
    SettingsStore store(path());
    // The program's own writes first, many of them: none comes back.
    for (int i = 0; i < 20; ++i) {
        store.setValue(keys::lobeBands, double(i));
        QTest::qWait(30);
    }
    store.setValue(keys::knobWaveStyle, QStringLiteral("ribbon"));
    store.sync();
    QSignalSpy outside(&store, &SettingsStore::changedOutside);
    QSignalSpy changed(&store, &SettingsStore::changed);

    edit(readFile().replace("knobWaveStyle=ribbon", "knobWaveStyle=bars"), How::InPlace);
    EXPECT_EQ(nextOutsideChange(outside), QStringList{"knobWaveStyle"});
    EXPECT_EQ(store.string(keys::knobWaveStyle), "bars");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), "knobWaveStyle");

    edit(readFile().replace("knobWaveStyle=bars", "knobWaveStyle=classic").replace("lobeBands=19", ""),
         How::Rename);
    EXPECT_EQ(nextOutsideChange(outside), QStringList({"knobWaveStyle", "lobeBands"}));
    EXPECT_EQ(store.string(keys::knobWaveStyle), "classic");
    EXPECT_FALSE(store.contains(keys::lobeBands)) << "a key taken out reads as absent";

    edit("\nsaverIdleMinutes=5\n", How::Append);
    EXPECT_EQ(nextOutsideChange(outside), QStringList{"saverIdleMinutes"});
    EXPECT_EQ(store.integer(keys::saverIdleMinutes), 5);

    // The program goes on writing its own values, and the edits stay.
    store.setValue(keys::lobeSize, 0.9);
    store.sync();
    QTest::qWait(2 * SettingsMirror::settleMs);
    EXPECT_TRUE(outside.isEmpty());
    const SettingsStore reread(path(), SettingsStore::Access::ReadOnly);
    EXPECT_EQ(reread.string(keys::knobWaveStyle), "classic");
    EXPECT_EQ(reread.integer(keys::saverIdleMinutes), 5);
    EXPECT_EQ(reread.real(keys::lobeSize), 0.9);
}

// A change waiting for its turn (a slider in a drag) and an outside edit of another key both
// end up in the file.
TEST_F(OutsideEdit, AndAChangeWaitingForItsTurnBothStay) {
    SettingsStore store(path());
    store.setValue(keys::ribbonPetals, 12.0);
    store.sync();
    QSignalSpy outside(&store, &SettingsStore::changedOutside);
    store.setValue(keys::ribbonPetals, 13.0);
    store.setValue(keys::ribbonPetals, 14.0); // waits behind the write of 13
    edit("[General]\nribbonPetals=12\nlobeLines=40\n", How::Rename);
    EXPECT_EQ(nextOutsideChange(outside), QStringList{"lobeLines"});
    store.sync();
    const SettingsStore reread(path(), SettingsStore::Access::ReadOnly);
    EXPECT_EQ(reread.real(keys::ribbonPetals), 14.0);
    EXPECT_EQ(reread.real(keys::lobeLines), 40.0);
}

// An edit that cannot be read is not applied and is said; the file is left as it is until the
// program must write, and then it is kept aside first. Mending the file applies it.
TEST_F(OutsideEdit, ThatCannotBeReadIsSaidAndKept) {
    SettingsStore store(path());
    store.setValue(keys::knobWaveStyle, QStringLiteral("bars"));
    store.sync();
    QSignalSpy problem(&store, &SettingsStore::problemChanged);
    QSignalSpy outside(&store, &SettingsStore::changedOutside);
    const QByteArray broken("[General\n\x01\x02knobWaveStyle=classic\n");
    edit(broken, How::InPlace);
    ASSERT_TRUE(problem.wait(5000));
    EXPECT_TRUE(store.problem().contains("was changed but cannot be read")) << store.problem().toStdString();
    EXPECT_EQ(store.string(keys::knobWaveStyle), "bars");
    QTest::qWait(2 * SettingsMirror::settleMs);
    EXPECT_EQ(readFile(), broken) << "left alone";
    EXPECT_TRUE(outside.isEmpty());

    edit("[General]\nknobWaveStyle=contours\n", How::Rename);
    EXPECT_EQ(nextOutsideChange(outside), QStringList{"knobWaveStyle"});
    EXPECT_EQ(store.string(keys::knobWaveStyle), "contours");
    EXPECT_TRUE(store.problem().isEmpty());

    edit(broken, How::InPlace);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.problem().isEmpty(); }, 5000));
    store.setValue(keys::lobeBands, 5.0);
    store.sync();
    const QStringList kept = QDir(dir.path()).entryList({"OrboDisplay.conf.unreadable-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile copy(dir.filePath(kept.front()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), broken);
    EXPECT_EQ(SettingsStore(path(), SettingsStore::Access::ReadOnly).real(keys::lobeBands), 5.0);
}

} // namespace
