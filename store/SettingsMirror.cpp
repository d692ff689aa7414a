#include "store/SettingsMirror.h"

#include "store/FileCare.h"
#include "store/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace orbo {

Q_LOGGING_CATEGORY(lcStore, "orbo.store")

namespace {

// The working copy is written at every save: a memory file system makes that free (no wait
// for the disk on the picture's thread). The folder of the settings file is the last resort.
std::unique_ptr<QTemporaryDir> makeWorkFolder(const QString& settingsPath) {
    const auto in = [](const QString& base) -> std::unique_ptr<QTemporaryDir> {
        if (base.isEmpty() || !QFileInfo(base).isWritable()) return nullptr;
        auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/.orbo-settings-XXXXXX"));
        return dir->isValid() ? std::move(dir) : nullptr;
    };
    // Asked one after the other: the runtime folder is only looked up when needed.
    if (auto dir = in(QStringLiteral("/dev/shm"))) return dir;
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        if (auto dir = in(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))) return dir;
    if (auto dir = in(QDir::tempPath())) return dir;
    return in(QFileInfo(settingsPath).absolutePath());
}

bool writeScratch(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

SettingsMirror::Values valuesOf(const QSettings& settings) {
    SettingsMirror::Values values;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

} // namespace

SettingsMirror::SettingsMirror(const QString& path, QObject* parent)
    : QObject(parent), path_(path), work_(makeWorkFolder(path)) {
    if (!work_) qCWarning(lcStore) << "no folder for the working copy of the settings; they live in memory";
    settings_ = std::make_unique<QSettings>(work_ ? work_->filePath(QStringLiteral("OrboDisplay.ini"))
                                                  : QStringLiteral("/nonexistent/OrboDisplay.ini"),
                                            QSettings::IniFormat);
    writeTimer_.setSingleShot(true);
    connect(&writeTimer_, &QTimer::timeout, this, &SettingsMirror::write);
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &SettingsMirror::checkDisk);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &SettingsMirror::fileEvent);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &SettingsMirror::fileEvent);
    load();
    watch();
}

SettingsMirror::~SettingsMirror() {
    sync();
}

void SettingsMirror::load() {
    // A write killed before its rename leaves its temporary file; none of this run has begun.
    FileCare::removeStaleTemporaries(path_, QDateTime::currentDateTime());
    if (const auto reason = SettingsFile::readProblem(path_)) {
        // Nothing is written over a file that cannot even be read: the settings live in memory
        // for this run, and that is said.
        qCWarning(lcStore).noquote() << "cannot read the settings file" << path_ << ":" << *reason;
        readOnlyFile_ = true;
        setProblem(
            readProblem_,
            QStringLiteral("Could not read the settings (%1: %2); changes last until the program ends.")
                .arg(path_, *reason));
        return;
    }
    const auto keepAside = [this](const char* why) {
        QString error;
        if (const auto kept = FileCare::moveAside(path_, &error))
            qCWarning(lcStore).noquote() << "settings file" << path_ << why << "; kept as" << *kept;
        else
            qCWarning(lcStore).noquote()
                << "settings file" << path_ << why << "; could not keep it aside:" << error;
    };
    const std::optional<QByteArray> bytes = readDisk();
    if (!bytes) return; // a first start
    if (bytes->size() > SettingsFile::maxBytes) {
        keepAside("is too large to be a settings file");
        return;
    }
    bool clean = true;
    const std::optional<Values> values = parse(*bytes, &clean);
    if (values)
        for (auto it = values->cbegin(); it != values->cend(); ++it)
            settings_->setValue(it.key(), it.value());
    if (!clean) {
        // The original bytes are kept; a fresh file with whatever could be read follows.
        keepAside("could not be read cleanly");
        changed();
        return;
    }
    disk_ = bytes;
    diskValues_ = values.value_or(Values());
    queuedValues_ = diskValues_;
}

std::optional<QByteArray> SettingsMirror::readDisk() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.read(SettingsFile::maxBytes + 1);
}

std::optional<SettingsMirror::Values> SettingsMirror::parse(const QByteArray& bytes, bool* clean) {
    *clean = false;
    if (!work_ || bytes.size() > SettingsFile::maxBytes) return std::nullopt;
    // A fresh name each time: QSettings keeps what it has parsed of a file name.
    const QString name = work_->filePath(QStringLiteral("read-%1.ini").arg(++scratch_));
    if (!writeScratch(name, bytes)) return std::nullopt;
    std::optional<Values> values;
    {
        const QSettings reader(name, QSettings::IniFormat);
        values = valuesOf(reader);
        *clean = reader.status() == QSettings::NoError;
    }
    QFile::remove(name);
    return values;
}

SettingsMirror::Values SettingsMirror::snapshot() const {
    return valuesOf(*settings_);
}

void SettingsMirror::changed() {
    pending_ = true;
    if (writeTimer_.isActive()) return;
    const qint64 since = sinceWrite_.isValid() ? sinceWrite_.elapsed() : writeIntervalMs;
    writeTimer_.start(int(std::max<qint64>(0, writeIntervalMs - since)));
}

void SettingsMirror::writePending() {
    if (pending_) write();
}

void SettingsMirror::sync() {
    write();
    queue_.drain();
    takeWritten();
}

void SettingsMirror::write() {
    pending_ = false;
    writeTimer_.stop();
    if (readOnlyFile_ || !work_) return;
    checkDisk(); // an outside change is taken in first, not written over
    const Values values = snapshot();
    if (values == queuedValues_) return;
    settings_->sync();
    QFile copy(settings_->fileName());
    if (settings_->status() != QSettings::NoError || !copy.open(QIODevice::ReadOnly)) {
        setProblem(writeProblem_,
                   QStringLiteral("Could not save the settings (%1: cannot prepare them in %2).")
                       .arg(path_, work_->path()));
        return;
    }
    const QByteArray bytes = copy.readAll();
    sinceWrite_.restart();
    queuedValues_ = values;
    ++inFlight_;
    std::optional<QByteArray> rejected = std::exchange(rejected_, std::nullopt);
    queue_.post([this, bytes, values, rejected] {
        Written written{bytes, values, {}};
        const QString folder = QFileInfo(path_).absolutePath();
        if (rejected && readDisk() == rejected) {
            // An outside edit that could not be read is kept, not written over.
            QString error;
            if (const auto kept = FileCare::moveAside(path_, &error))
                qCWarning(lcStore).noquote()
                    << "the unreadable settings file" << path_ << "is kept as" << *kept;
        }
        if (!QDir().mkpath(folder))
            written.reason = QStringLiteral("cannot create the folder ") + folder;
        else
            written.reason = FileCare::writeAtomically(path_, bytes);
        {
            std::lock_guard lock(writtenMutex_);
            written_.push_back(std::move(written));
        }
        QMetaObject::invokeMethod(this, &SettingsMirror::takeWritten, Qt::QueuedConnection);
    });
}

void SettingsMirror::takeWritten() {
    std::vector<Written> done;
    {
        std::lock_guard lock(writtenMutex_);
        done.swap(written_);
    }
    for (Written& written : done) {
        --inFlight_;
        if (written.reason.isEmpty()) {
            disk_ = std::move(written.bytes);
            diskValues_ = std::move(written.values);
            if (!writeProblem_.isEmpty())
                qCInfo(lcStore).noquote() << "settings saved to" << path_ << "again";
            setProblem(writeProblem_, QString());
            continue;
        }
        const QString text =
            QStringLiteral("Could not save the settings (%1: %2).").arg(path_, written.reason);
        if (text != writeProblem_)
            qCWarning(lcStore).noquote() << "cannot save the settings to" << path_ << ":" << written.reason;
        setProblem(writeProblem_, text);
        // Not on the disk: the next change writes everything again.
        if (inFlight_ == 0) queuedValues_ = diskValues_;
    }
    if (done.empty() || inFlight_ > 0) return;
    watch();
    if (std::exchange(recheck_, false)) checkDisk();
}

void SettingsMirror::watch() {
    // A file replaced by a rename (ours, or an editor's) is no longer watched: it is watched
    // again here, and its folder tells when it comes back.
    const QString folder = QFileInfo(path_).absolutePath();
    if (!watcher_.directories().contains(folder) && QFileInfo(folder).isDir()) watcher_.addPath(folder);
    if (!watcher_.files().contains(path_) && QFileInfo(path_).isFile()) watcher_.addPath(path_);
}

void SettingsMirror::fileEvent() {
    settle_.start();
}

void SettingsMirror::checkDisk() {
    if (readOnlyFile_) return;
    if (inFlight_ > 0) {
        recheck_ = true; // after our own write has landed
        return;
    }
    watch();
    const std::optional<QByteArray> bytes = readDisk();
    if (bytes == disk_ || (bytes && bytes == rejected_)) return; // ours, or nothing new
    if (!bytes || bytes->isEmpty()) {
        // Removed, or emptied by an editor that is about to write it: the values in memory
        // stay and are written again at the next change.
        disk_.reset();
        diskValues_.clear();
        queuedValues_.clear();
        return;
    }
    bool clean = true;
    const std::optional<Values> values = parse(*bytes, &clean);
    if (!clean) {
        rejected_ = bytes;
        qCWarning(lcStore).noquote() << "the settings file" << path_
                                     << "was changed but cannot be read; the settings in use stay";
        setProblem(readProblem_,
                   QStringLiteral("The settings file %1 was changed but cannot be read; the settings in use "
                                  "stay as they were.")
                       .arg(path_));
        return;
    }
    rejected_.reset();
    setProblem(readProblem_, QString());
    QStringList keys;
    Values all = diskValues_;
    all.insert(*values);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QString& key = it.key();
        if (diskValues_.value(key) == values->value(key)) continue;
        keys << key;
        if (values->contains(key))
            settings_->setValue(key, values->value(key));
        else
            settings_->remove(key);
    }
    disk_ = bytes;
    diskValues_ = *values;
    queuedValues_ = *values;
    if (keys.isEmpty()) return;
    qCInfo(lcStore).noquote() << "the settings file was changed by another program:"
                              << keys.join(QStringLiteral(", "));
    emit changedOnDisk(keys);
}

QString SettingsMirror::problem() const {
    if (readProblem_.isEmpty() || writeProblem_.isEmpty()) return readProblem_ + writeProblem_;
    return readProblem_ + QLatin1Char(' ') + writeProblem_;
}

void SettingsMirror::setProblem(QString& part, const QString& text) {
    if (part == text) return;
    part = text;
    emit problemChanged();
}

} // namespace orbo
