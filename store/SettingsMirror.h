// The settings file on disk and the values in memory, kept in step. The values live in a
// QSettings over a private working copy (in the runtime folder); QSettings is only the INI
// reader and writer there. The user's file is replaced whole, on a worker thread, at most a
// few times a second: a dragged slider costs the picture no disk wait, and a write that fails
// says the system's reason ("No space left on device"). The file is watched: a change another
// program makes (a hand edit) is read and applied within a second, while the program's own
// writes are recognised and never come back as outside changes. Main thread only.
//
//     SettingsMirror mirror(path);
//     mirror.values().setValue("knobWaveStyle", "bars");
//     mirror.changed();          // written soon
//     mirror.sync();             // written now, and waited for (quit)
#pragma once

#include "store/WriteQueue.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QMap>
#include <QObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orbo {

class SettingsMirror : public QObject {
    Q_OBJECT
public:
    // Writes of the file are at least this far apart; a change after a quiet spell is
    // written at once.
    static constexpr int writeIntervalMs = 400;
    // An outside change is read this long after the file last changed: editors write in
    // steps (truncate, write, rename).
    static constexpr int settleMs = 150;

    using Values = QMap<QString, QVariant>;

    explicit SettingsMirror(const QString& path, QObject* parent = nullptr);
    ~SettingsMirror() override; // writes what is pending and waits for the disk

    // The values in memory. Tell changed() after writing to them.
    QSettings& values() { return *settings_; }
    const QSettings& values() const { return *settings_; }
    const QString& path() const { return path_; }

    // A value in memory changed: the file is written soon.
    void changed();
    // A change that is waiting for its turn is written now (a slider was let go).
    void writePending();
    // Writes what differs from the file and waits until it is on the disk (quit, tests).
    void sync();

    // What keeps the file from being read or written, in words for the user; empty when all
    // is well.
    QString problem() const;

signals:
    // Another program changed these keys in the file; the values in memory have them already.
    void changedOnDisk(const QStringList& keys);
    void problemChanged();

private:
    struct Written {
        QByteArray bytes;
        Values values;
        QString reason; // empty: on the disk
    };

    void load();
    void write();
    void takeWritten();
    void fileEvent();
    void checkDisk();
    void watch();
    void setProblem(QString& part, const QString& text);
    std::optional<Values> parse(const QByteArray& bytes, bool* clean);
    Values snapshot() const;
    std::optional<QByteArray> readDisk() const;

    QString path_;
    std::unique_ptr<QTemporaryDir> work_; // the working copy and the reader's scratch files
    std::unique_ptr<QSettings> settings_;
    bool readOnlyFile_ = false; // the file could not be read at start: it is never written

    // The file as last read or written here: its bytes (none: no file) and values.
    std::optional<QByteArray> disk_;
    Values diskValues_;
    Values queuedValues_; // what the last queued write holds
    int inFlight_ = 0;
    bool recheck_ = false; // the file changed while a write was under way
    // An outside edit that cannot be read: left as it is until a write must replace it.
    std::optional<QByteArray> rejected_;
    int scratch_ = 0;

    QString readProblem_;
    QString writeProblem_;

    bool pending_ = false;
    QTimer writeTimer_;
    QElapsedTimer sinceWrite_;
    QTimer settle_;
    QFileSystemWatcher watcher_;

    std::mutex writtenMutex_; // guards written_, filled by the worker
    std::vector<Written> written_;
    WriteQueue queue_; // last: its thread ends before the fields above go
};

} // namespace orbo
