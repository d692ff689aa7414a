// Loads the loopback plug-in the way an audio server does (dlopen, the factory asked for
// the plug-in type, QueryInterface for the driver interface, Initialize) and plays the
// server's part for it: per-plug-in storage in a file, and the sample-rate change protocol
// (a requested change is performed right after the request returns).
#pragma once

#include "driver/PlugInTypes.h"

#include <QSettings>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace orbo::loopback {

using namespace orbo::plugin;

inline constexpr ObjectID kDeviceID = 2;
inline constexpr ObjectID kInputStreamID = 3;
inline constexpr ObjectID kOutputStreamID = 4;

class PlugInHost {
public:
    ~PlugInHost();

    // Loads and initialises the plug-in; on failure returns false and sets errorString().
    bool load(const QString& libraryPath, const QString& storagePath);
    QString errorString() const { return error_; }

    DriverRef driver() const { return driver_; }
    DriverInterface& table() const { return **driver_; }

    QString deviceName() const;
    double sampleRate() const;
    // Sets the device rate through the driver's own protocol; false with errorString() when refused.
    bool setSampleRate(double rate);

private:
    struct Callbacks {
        HostInterface callbacks;
        PlugInHost* owner;
    };
    static PlugInHost& self(const HostInterface* host);
    static OSStatus propertiesChanged(const HostInterface*, ObjectID, uint32_t, const PropertyAddress*);
    static OSStatus copyFromStorage(const HostInterface*, StringRef key, const PlugInObject** out);
    static OSStatus writeToStorage(const HostInterface*, StringRef key, const PlugInObject* data);
    static OSStatus deleteFromStorage(const HostInterface*, StringRef key);
    static OSStatus requestChange(const HostInterface*, ObjectID device, uint64_t action, void* info);

    Callbacks host_{};
    void* library_ = nullptr;
    DriverRef driver_ = nullptr;
    std::unique_ptr<QSettings> storage_;
    std::vector<uint64_t> pendingChanges_;
    QString error_;
};

} // namespace orbo::loopback
