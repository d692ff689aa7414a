// Saving onto a file system with no room left, a real one (a tiny tmpfs mounted for the
// test; it needs root, as the rig and CI have): the settings file and the learned clips say
// the system's own reason, "No space left on device", and the file that was there stays whole.
#include "FakeRandom.h"
#include "patterns/ClipLibrary.h"
#include "store/FileCare.h"
#include "store/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <vector>

using namespace orbo;

namespace {

const QString noSpace = QStringLiteral("No space left on device");

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=64k,mode=0700") !=
            0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (it needs root)";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    static void put(const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    static QByteArray read(const QString& file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    // Takes up all but a few blocks: a write then lands partly before the disk is full, the
    // case in which the reason used to get lost ("Unknown error").
    void fill() {
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &fs), 0);
        const qint64 room = qint64(fs.f_bavail) * qint64(fs.f_frsize);
        ASSERT_GT(room, leftRoom);
        put(path("filler"), QByteArray(room - leftRoom, 'x'));
    }
    static constexpr qint64 leftRoom = 8 * 1024;
    QStringList leftovers() const {
        return QDir(dir.path()).entryList({"*.saving-*"}, QDir::Files, QDir::Name) +
               QDir(dir.path() + "/Orbo Display").entryList({"*.saving-*"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    bool mounted = false;
};

TEST_F(FullDisk, AnAtomicWriteSaysSoAndKeepsTheOldFile) {
    put(path("file"), "old");
    fill();
    EXPECT_EQ(FileCare::writeAtomically(path("file"), QByteArray(32 * 1024, 'n')), noSpace);
    EXPECT_EQ(read(path("file")), "old");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(FullDisk, TheSettingsProblemNamesTheCause) {
    put(path("OrboDisplay.ini"), "[General]\nknobWaveStyle=bars\n");
    SettingsStore store(path("OrboDisplay.ini"));
    fill();
    store.setValue(keys::inputDeviceName, QString(16 * 1024, QLatin1Char('d')));
    store.sync();
    EXPECT_TRUE(store.problem().endsWith(": " + noSpace + ").")) << store.problem().toStdString();
    EXPECT_EQ(read(path("OrboDisplay.ini")), "[General]\nknobWaveStyle=bars\n");

    ASSERT_TRUE(QFile::remove(path("filler")));
    store.setValue(keys::lobeBands, 5.0);
    store.sync();
    EXPECT_TRUE(store.problem().isEmpty()) << store.problem().toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(FullDisk, TheLearnedSamplesProblemNamesTheCause) {
    orbo::test::FakeRandom random;
    const QString file = path("Orbo Display/learned-patterns.json");
    const QByteArray old = ClipLibrary::encodeFile({Clip{30, QByteArray(30 * 140, char(60)), {}}});
    put(file, old);
    ClipLibrary library(file, 0.0, random);
    ASSERT_EQ(library.count(), 1);
    fill();
    bool kept = false;
    for (int i = 0; i < 200; ++i) // a loud clip of 20 s, 28 KB
        kept = library.offer(std::vector<double>(140, -20.0), 30.0 + 0.1 * i);
    ASSERT_TRUE(kept);
    library.waitForWrites();
    EXPECT_EQ(library.saveProblem(), "Could not save learned samples: " + noSpace);
    EXPECT_EQ(read(file), old);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

} // namespace
