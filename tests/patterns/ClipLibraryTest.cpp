#include "patterns/ClipLibrary.h"

#include "FakeRandom.h"
#include "patterns/ClipWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace orbo;
using orbo::test::FakeRandom;

namespace {

std::vector<double> flat(double db) {
    return std::vector<double>(140, db);
}

Clip makeClip(int frames, std::uint8_t value) {
    return Clip{frames, QByteArray(frames * 140, char(value))};
}

class ClipLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FakeRandom random;
    QString path() const { return dir.filePath("Orbo Display/learned-patterns.json"); }

    void writeFile(const QByteArray& content) {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readFile() {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The copies of an unreadable file kept beside it.
    QStringList keptAside() const {
        return QFileInfo(path()).absoluteDir().entryList({"learned-patterns.json.unreadable-*"}, QDir::Files);
    }
    QByteArray readKept(const QString& name) const {
        QFile file(QFileInfo(path()).absoluteDir().filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QByteArray fixture(const char* name) {
        QFile file(QStringLiteral(ORBO_PATTERN_FIXTURES "/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static std::size_t clipsIn(const QByteArray& content) {
        return ClipLibrary::decodeFile(content).value_or(std::vector<Clip>()).size();
    }
    // Offers 200 frames 0.1 s apart starting at t; returns the last offer's result.
    bool record(ClipLibrary& library, double t, double db) {
        bool kept = false;
        for (int i = 0; i < 200; ++i)
            kept = library.offer(flat(db), t + 0.1 * i);
        return kept;
    }
};

TEST_F(ClipLibraryTest, LevelsAreStoredAsOneBytePerBand) {
    struct Case {
        double db;
        int byte;
        double replay;
    };
    for (const Case& c : {Case{-120, 0, -100}, Case{3, 100, 0}, Case{-64.7, 35, -65}, Case{-100, 0, -100},
                          Case{0, 100, 0}, Case{-0.5, 99, -1}, Case{NAN, 0, -100}, Case{INFINITY, 0, -100}}) {
        EXPECT_EQ(ClipLibrary::encodeLevel(c.db), c.byte) << c.db;
        EXPECT_EQ(ClipLibrary::decodeLevel(ClipLibrary::encodeLevel(c.db)), c.replay) << c.db;
    }
}

TEST_F(ClipLibraryTest, RecordsAfterThirtySecondsAndKeepsLoudClipsInTheFile) {
    ClipLibrary library(path(), 1000.0, random);
    EXPECT_FALSE(library.offer(flat(-30), 1029.9));
    EXPECT_FALSE(library.recording());
    EXPECT_TRUE(record(library, 1030.0, -30));
    EXPECT_EQ(library.count(), 1);
    EXPECT_FALSE(library.recording());
    const double last = 1030.0 + 19.9;
    EXPECT_GE(library.nextStart(), last + 240);
    EXPECT_LE(library.nextStart(), last + 600);

    library.waitForWrites();
    const QByteArray content = readFile();
    const QByteArray data(28000, char(70));
    EXPECT_EQ(content, "[{\"data\":\"" + data.toBase64() + "\",\"frames\":200}]");
    ASSERT_EQ(clipsIn(content), 1u);
}

TEST_F(ClipLibraryTest, QuietRecordingsAreDroppedAndStillWaitForTheNextTry) {
    ClipLibrary library(path(), 0.0, random);
    EXPECT_FALSE(record(library, 30.0, -65.0)); // average peak exactly -65 is not above it
    EXPECT_EQ(library.count(), 0);
    EXPECT_GE(library.nextStart(), 30.0 + 19.9 + 240);
    library.waitForWrites();
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ClipLibraryTest, APauseBreaksTheRecordingButWrongLengthsDoNot) {
    ClipLibrary library(path(), 0.0, random);
    for (int i = 0; i < 50; ++i)
        library.offer(flat(-20), 30.0 + 0.1 * i);
    EXPECT_EQ(library.recFrames(), 50);
    // Wrong lengths change nothing, even much later.
    EXPECT_FALSE(library.offer(std::vector<double>(139, -20), 40.0));
    EXPECT_FALSE(library.offer(std::vector<double>(141, -20), 40.0));
    EXPECT_EQ(library.recFrames(), 50);
    EXPECT_TRUE(library.recording());
    // A gap of more than 1.5 s abandons it.
    random.uniforms = {0.0}; // next try 240 s later
    EXPECT_FALSE(library.offer(flat(-20), 30.0 + 4.9 + 1.6));
    EXPECT_FALSE(library.recording());
    EXPECT_EQ(library.recFrames(), 0);
    EXPECT_DOUBLE_EQ(library.nextStart(), 30.0 + 4.9 + 1.6 + 240);
}

TEST_F(ClipLibraryTest, AFullLibraryReplacesARandomClip) {
    std::vector<Clip> clips;
    for (int i = 0; i < 40; ++i)
        clips.push_back(makeClip(200, std::uint8_t(i)));
    writeFile(ClipLibrary::encodeFile(clips));
    ClipLibrary library(path(), 0.0, random);
    ASSERT_EQ(library.count(), 40);
    random.integers = {17};
    EXPECT_TRUE(record(library, 30.0, -10));
    EXPECT_EQ(library.count(), 40);
    EXPECT_EQ(library.clips()[17].data, QByteArray(28000, char(90)));
    EXPECT_EQ(library.clips()[16].data, clips[16].data);
}

TEST_F(ClipLibraryTest, LoadingKeepsOnlyWellSizedClipsOfAWellFormedFile) {
    const QByteArray good = makeClip(200, 50).data.toBase64();
    struct Case {
        const char* name;
        QByteArray content;
        int clips;
    };
    const std::vector<Case> cases = {
        {"good", "[{\"frames\":200,\"data\":\"" + good + "\"}]", 1},
        {"extra keys are fine", "[{\"frames\":200,\"data\":\"" + good + "\",\"x\":1}]", 1},
        {"20 frames dropped", "[{\"frames\":20,\"data\":\"" + makeClip(20, 1).data.toBase64() + "\"}]", 0},
        {"21 frames kept", "[{\"frames\":21,\"data\":\"" + makeClip(21, 1).data.toBase64() + "\"}]", 1},
        {"27999 bytes dropped, neighbour kept",
         "[{\"frames\":200,\"data\":\"" + QByteArray(27999, 'a').toBase64() +
             "\"},{\"frames\":200,\"data\":\"" + good + "\"}]",
         1},
        {"huge frames dropped", "[{\"frames\":9000000000000000000,\"data\":\"" + good + "\"}]", 0},
        {"negative frames dropped", "[{\"frames\":-200,\"data\":\"" + good + "\"}]", 0},
        {"not an array", "{\"frames\":200,\"data\":\"" + good + "\"}", 0},
        {"missing key spoils the file", "[{\"frames\":200,\"data\":\"" + good + "\"},{\"frames\":200}]", 0},
        {"string frames spoils the file", "[{\"frames\":\"200\",\"data\":\"" + good + "\"}]", 0},
        {"fractional frames spoils the file", "[{\"frames\":200.5,\"data\":\"" + good + "\"}]", 0},
        {"invalid Base64 spoils the file", "[{\"frames\":200,\"data\":\"!!!!" + good + "\"}]", 0},
        {"element not an object", "[{\"frames\":200,\"data\":\"" + good + "\"}, 3]", 0},
        {"truncated", ("[{\"frames\":200,\"data\":\"" + good + "\"}]").left(100), 0},
        {"deep nesting", QByteArray(100000, '[') + QByteArray(100000, ']'), 0},
        {"empty file", "", 0},
        {"binary junk", QByteArray("\x00\xff\x13garbage", 10), 0},
    };
    for (const Case& c : cases) {
        writeFile(c.content);
        ClipLibrary library(path(), 0.0, random);
        EXPECT_EQ(library.count(), c.clips) << c.name;
        library.waitForWrites();
        EXPECT_EQ(readFile(), c.content) << c.name << ": loading must not rewrite the file";
    }
}

TEST_F(ClipLibraryTest, AHugeFileLoadsEmptyWithoutBeingRead) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(400ll * 1024 * 1024)); // sparse: costs no disk
    file.close();
    ClipLibrary library(path(), 0.0, random);
    EXPECT_EQ(library.count(), 0);
    EXPECT_EQ(QFileInfo(path()).size(), 400ll * 1024 * 1024);
}

// Counts the warnings that say a file was kept aside (they may come from the writer's thread).
class KeptAsideLog {
public:
    KeptAsideLog() { previous_ = qInstallMessageHandler(&KeptAsideLog::handle); }
    ~KeptAsideLog() { qInstallMessageHandler(previous_); }
    static int count() { return count_.load(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg && message.contains("could not be read; kept as")) ++count_;
    }
    QtMessageHandler previous_;
    static inline std::atomic<int> count_{0};
};

// A file this version cannot read (one element in a form it does not know) loads as empty, as
// before; but nothing in it is lost: before the first save replaces it, it is kept aside, once,
// with one line in the log.
TEST_F(ClipLibraryTest, AnUnreadableFileIsKeptAsideBeforeTheFirstSaveOverIt) {
    const QByteArray original = fixture("five-clips-one-unreadable.json");
    ASSERT_FALSE(original.isEmpty());
    writeFile(original);
    KeptAsideLog log;
    const int logged = KeptAsideLog::count();
    ClipLibrary library(path(), 0.0, random);
    EXPECT_EQ(library.count(), 0);
    library.waitForWrites();
    EXPECT_EQ(readFile(), original) << "loading changes nothing";
    EXPECT_TRUE(keptAside().isEmpty());

    EXPECT_TRUE(record(library, 30.0, -20));
    library.waitForWrites();
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_EQ(readKept(keptAside().front()), original);
    EXPECT_EQ(clipsIn(readFile()), 1u);
    EXPECT_EQ(KeptAsideLog::count(), logged + 1);

    // The file is the library's own now: the next save replaces it, nothing more is kept.
    EXPECT_TRUE(record(library, library.nextStart(), -20));
    library.waitForWrites();
    EXPECT_EQ(keptAside().size(), 1);
    EXPECT_EQ(clipsIn(readFile()), 2u);
    EXPECT_EQ(KeptAsideLog::count(), logged + 1);
}

// Forgetting the clips forgets the library's own; a file it could not read is kept aside, not
// deleted. A readable file, or one whose clips only fail the size check, is not kept.
TEST_F(ClipLibraryTest, ForgettingKeepsAnUnreadableFileAsideAndOnlyThat) {
    const QByteArray original = fixture("five-clips-one-unreadable.json");
    writeFile(original);
    {
        ClipLibrary library(path(), 0.0, random);
        library.clear();
        library.waitForWrites();
    }
    EXPECT_FALSE(QFile::exists(path()));
    ASSERT_EQ(keptAside().size(), 1);
    EXPECT_EQ(readKept(keptAside().front()), original);

    for (const QByteArray& readable :
         {ClipLibrary::encodeFile({makeClip(200, 40)}), ClipLibrary::encodeFile({makeClip(20, 40)})}) {
        writeFile(readable);
        ClipLibrary library(path(), 0.0, random);
        EXPECT_TRUE(record(library, 30.0, -20));
        library.clear();
        library.waitForWrites();
        EXPECT_EQ(keptAside().size(), 1);
    }
}

// Clips carry the fields a newer version wrote beside "frames" and "data" through a save
// unchanged; a clip recorded here has exactly the two.
TEST_F(ClipLibraryTest, FieldsOfANewerVersionAreWrittenBackUnchanged) {
    const QByteArray original = fixture("clips-with-extra-fields.json");
    writeFile(original);
    ClipLibrary library(path(), 0.0, random);
    ASSERT_EQ(library.count(), 2);
    EXPECT_TRUE(record(library, 30.0, -20));
    library.waitForWrites();
    const QJsonArray before = QJsonDocument::fromJson(original).array();
    const QJsonArray after = QJsonDocument::fromJson(readFile()).array();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2].toObject().keys(), QStringList({"data", "frames"}));
    EXPECT_TRUE(keptAside().isEmpty());
}

// The writer stores 0 dB at most (byte 100); a byte above it in the file replays as 0 dB, not
// as up to +155 dB.
TEST_F(ClipLibraryTest, LevelsAboveZeroDbInTheFileReplayAtZeroDb) {
    writeFile(fixture("clips-above-zero-db.json"));
    ClipLibrary library(path(), 0.0, random);
    ASSERT_EQ(library.count(), 2);
    for (const double t : {100.0, 100.05, 101.0, 101.3, 103.0}) {
        const auto spectrum = library.spectrum(t);
        ASSERT_TRUE(spectrum);
        for (const double level : *spectrum)
            ASSERT_EQ(level, 0.0) << "at " << t;
    }
}

TEST_F(ClipLibraryTest, ClearDeletesTheFileAndNoLateWriteBringsItBack) {
    ClipLibrary library(path(), 0.0, random);
    // Many saves queued back to back, then a clear while they may still be running.
    double t = 30.0;
    for (int i = 0; i < 5; ++i) {
        record(library, t, -20);
        t = library.nextStart();
    }
    library.clear();
    EXPECT_EQ(library.count(), 0);
    library.waitForWrites();
    EXPECT_FALSE(QFile::exists(path()));

    // A clip kept after the clear is written again.
    EXPECT_TRUE(record(library, t, -20));
    library.waitForWrites();
    EXPECT_EQ(clipsIn(readFile()), 1u);
}

// A clip file that cannot be saved is said, not swallowed; the clips stay in memory and the
// next save that works clears the word.
TEST_F(ClipLibraryTest, AFailedSaveIsSaidUntilASaveWorks) {
    QFile blocker(dir.filePath("Orbo Display")); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ClipLibrary library(path(), 0.0, random);
    const unsigned before = library.saveProblemSerial();
    EXPECT_TRUE(record(library, 30.0, -20));
    library.waitForWrites();
    EXPECT_NE(library.saveProblemSerial(), before);
    EXPECT_TRUE(library.saveProblem().startsWith("Could not save learned samples: cannot create the folder"))
        << library.saveProblem().toStdString();
    EXPECT_EQ(library.count(), 1);

    ASSERT_TRUE(blocker.remove());
    EXPECT_TRUE(record(library, library.nextStart(), -20));
    library.waitForWrites();
    EXPECT_TRUE(library.saveProblem().isEmpty());
    EXPECT_EQ(clipsIn(readFile()), 2u);
}

// A save killed before its rename leaves "<file>.saving-XXXXXX": the next start removes
// those, and nothing else (a user's own copies stay).
TEST_F(ClipLibraryTest, StaleTemporariesOfAKilledSaveAreRemovedAtStart) {
    writeFile("[]");
    const QDir folder(QFileInfo(path()).absolutePath());
    const QStringList names{"learned-patterns.json.saving-aB3xYz", "learned-patterns.json.backup",
                            "learned-patterns.json.aB3xYz", "other.json.saving-aB3xYz"};
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    ClipLibrary library(path(), 0.0, random);
    EXPECT_FALSE(folder.exists(names[0]));
    for (qsizetype i = 1; i < names.size(); ++i)
        EXPECT_TRUE(folder.exists(names[i])) << names[i].toStdString();
    EXPECT_TRUE(QFile::exists(path()));
}

TEST(ClipWriterTest, TheContentIsMadeOnTheWorker) {
    QTemporaryDir dir;
    ClipWriter writer;
    std::thread::id madeOn;
    writer.write(dir.filePath("f.json"), [&madeOn] {
        madeOn = std::this_thread::get_id();
        return QByteArray("[]");
    });
    writer.drain();
    EXPECT_NE(madeOn, std::thread::id());
    EXPECT_NE(madeOn, std::this_thread::get_id());
    EXPECT_TRUE(writer.problem().isEmpty());
}

TEST_F(ClipLibraryTest, PlaybackNeedsTwoClipsAndNeverRepeatsAClip) {
    {
        writeFile(ClipLibrary::encodeFile({makeClip(200, 40)}));
        ClipLibrary library(path(), 0.0, random);
        EXPECT_FALSE(library.spectrum(100.0));
    }
    writeFile(ClipLibrary::encodeFile({makeClip(200, 40), makeClip(200, 80)}));
    ClipLibrary library(path(), 0.0, random);
    random.integers = {0, 0}; // start with clip 0; the next pick of 0 moves on to 1
    auto s = library.spectrum(100.0);
    ASSERT_TRUE(s);
    EXPECT_EQ((*s)[0], -60.0);
    // 19 s in: cross-fading over the last 2 s, one second in → weight 0.5.
    s = library.spectrum(119.0);
    EXPECT_EQ(library.nextIdx(), 1);
    EXPECT_NEAR((*s)[0], -40.0, 1e-9);
    s = library.spectrum(120.0);
    EXPECT_EQ(library.curIdx(), 1);
    EXPECT_EQ((*s)[0], -20.0);
    // And back: the pick of 1 while 1 plays moves on to 0.
    random.integers = {1};
    library.spectrum(137.0); // clip 1 began at 118 s: its fade-out starts at 136 s
    EXPECT_EQ(library.nextIdx(), 0);
}

TEST_F(ClipLibraryTest, ALongGapChoosesAndSwitchesInOneCall) {
    std::vector<Clip> clips = {makeClip(200, 10), makeClip(200, 60)};
    // Clip 1 ramps so its position is visible: frame k holds level byte k/4.
    clips[1].data.clear();
    for (int k = 0; k < 200; ++k)
        clips[1].data.append(QByteArray(140, char(k / 4)));
    writeFile(ClipLibrary::encodeFile(clips));
    ClipLibrary library(path(), 0.0, random);
    random.integers = {0, 1};
    library.spectrum(0.0);
    const auto s = library.spectrum(500.0);
    EXPECT_EQ(library.curIdx(), 1);
    EXPECT_EQ(library.nextIdx(), -1);
    // Clip 1 began at 18 s, so at 500 s it holds its last frame.
    EXPECT_EQ((*s)[0], double(199 / 4) - 100.0);
}

TEST_F(ClipLibraryTest, DefaultFileLivesInTheUsersDataFolder) {
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    EXPECT_EQ(ClipLibrary::defaultFilePath(), dir.path() + "/Orbo Display/learned-patterns.json");
}

} // namespace
