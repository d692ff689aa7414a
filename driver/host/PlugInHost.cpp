/*
 * Loads a plug-in library with dlopen, gets its driver table through the factory and
 * QueryInterface, and initialises it with a callback table whose static functions find this host
 * again from the HostInterface pointer. The callbacks back the driver's storage with an INI-format
 * QSettings file holding numbers and strings, and queue requested configuration changes, which
 * setSampleRate performs once its SetPropertyData call has returned. load must succeed before any
 * other member is used, because table() dereferences driver_.
 */
#include "driver/host/PlugInHost.h"

#include "audio/FourCharCode.h"
#include "driver/host/LoopbackLog.h"

#include <dlfcn.h>
#include <string>

namespace orbo::loopback {

namespace {

// Builds the QString from the UTF-8 bytes and their explicit length; a null key or null text gives
// an empty QString, which the storage callbacks treat as no key.
QString keyText(StringRef key) {
    return key && key->utf8 ? QString::fromUtf8(key->utf8, qsizetype(key->length)) : QString();
}

// Objects handed to the driver from storage; the driver releases them.
struct StoredNumber {
    // number comes first so the header pointer handed to the driver is also the address
    // releaseNumber casts back and deletes.
    PlugInNumber number;
};
struct StoredString {
    PlugInString string;
    // Owns the bytes that string.utf8 points into; the pointer is set only once the object stands
    // at its final address.
    std::string text;
};

void releaseNumber(const PlugInObject* object) {
    // Stored in the object's header, so the driver frees the whole wrapper, not just the header.
    delete reinterpret_cast<const StoredNumber*>(object);
}
void releaseString(const PlugInObject* object) {
    delete reinterpret_cast<const StoredString*>(object);
}

} // namespace

PlugInHost::~PlugInHost() {
    // The driver is released before dlclose, while the library's code it runs is still mapped.
    if (driver_) table().Release(driver_);
    if (library_) dlclose(library_);
}

PlugInHost& PlugInHost::self(const HostInterface* host) {
    // host_ is a Callbacks whose first member is the HostInterface given to Initialize, so the
    // pointer the driver passes back is also the Callbacks address.
    return *reinterpret_cast<const Callbacks*>(host)->owner;
}

bool PlugInHost::load(const QString& libraryPath, const QString& storagePath) {
    // RTLD_NOW resolves every symbol now, so a missing one fails here; RTLD_LOCAL keeps the
    // library's symbols out of the global namespace.
    library_ = dlopen(libraryPath.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        error_ = QStringLiteral("cannot load the plug-in %1: %2")
                     .arg(libraryPath, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    auto factory = reinterpret_cast<FactoryFunction>(dlsym(library_, factoryName));
    if (!factory) {
        error_ = QStringLiteral("%1 has no factory %2").arg(libraryPath, QLatin1String(factoryName));
        return false;
    }
    void* reference = factory(nullptr, &plugInTypeUUID);
    if (!reference) {
        error_ = QStringLiteral("the factory of %1 does not make an audio server plug-in").arg(libraryPath);
        return false;
    }
    void* queried = nullptr;
    // The reference points at a pointer to the function table, so one dereference gives the table.
    auto* table = *static_cast<DriverInterface**>(reference);
    if (table->QueryInterface(reference, driverInterfaceUUID, &queried) != status::ok || !queried) {
        error_ = QStringLiteral("the plug-in does not offer the driver interface");
        return false;
    }
    driver_ = static_cast<DriverRef>(queried);

    // Storage and callbacks are in place before Initialize hands the callback table to the driver.
    storage_ = std::make_unique<QSettings>(storagePath, QSettings::IniFormat);
    host_.owner = this;
    host_.callbacks = HostInterface{&PlugInHost::propertiesChanged, &PlugInHost::copyFromStorage,
                                    &PlugInHost::writeToStorage, &PlugInHost::deleteFromStorage,
                                    &PlugInHost::requestChange};
    if (const OSStatus result = this->table().Initialize(driver_, &host_.callbacks)) {
        error_ = QStringLiteral("the plug-in failed to initialise (status %1)").arg(result);
        return false;
    }
    return true;
}

QString PlugInHost::deviceName() const {
    const PropertyAddress address{fourCharCode("lnam"), scope::global, 0};
    StringRef name = nullptr;
    uint32_t size = 0;
    // A reply that is not exactly one pointer is treated as no name.
    if (table().GetPropertyData(driver_, kDeviceID, 0, &address, 0, nullptr, sizeof(name), &size, &name) ||
        size != sizeof(name))
        return {};
    const QString text = keyText(name);
    releaseObject(name ? &name->header : nullptr);
    return text;
}

double PlugInHost::sampleRate() const {
    const PropertyAddress address{fourCharCode("nsrt"), scope::global, 0};
    double rate = 0;
    uint32_t size = 0;
    if (table().GetPropertyData(driver_, kDeviceID, 0, &address, 0, nullptr, sizeof(rate), &size, &rate))
        return 0;
    return rate;
}

bool PlugInHost::setSampleRate(double rate) {
    const PropertyAddress address{fourCharCode("nsrt"), scope::global, 0};
    // Clears old actions so only those the driver requests during this SetPropertyData call are
    // performed.
    pendingChanges_.clear();
    const OSStatus result =
        table().SetPropertyData(driver_, kDeviceID, 0, &address, 0, nullptr, sizeof(rate), &rate);
    if (result != status::ok) {
        error_ = QStringLiteral("the device refuses the rate %1 Hz").arg(rate);
        return false;
    }
    // As the server would, perform the change the driver asked for once its call has returned.
    for (uint64_t action : pendingChanges_) {
        if (const OSStatus performed =
                table().PerformDeviceConfigurationChange(driver_, kDeviceID, action, nullptr)) {
            error_ = QStringLiteral("the rate change failed (status %1)").arg(performed);
            return false;
        }
    }
    pendingChanges_.clear();
    // Success is judged by reading the rate back: asking for 48000 returns true only if the driver
    // then reports 48000.
    return sampleRate() == rate;
}

OSStatus PlugInHost::propertiesChanged(const HostInterface*, ObjectID object, uint32_t count,
                                       const PropertyAddress* addresses) {
    for (uint32_t i = 0; i < count; ++i)
        qCDebug(lcLoopback) << "object" << object << "changed property" << Qt::hex << addresses[i].selector;
    return status::ok;
}

OSStatus PlugInHost::copyFromStorage(const HostInterface* host, StringRef key, const PlugInObject** out) {
    if (!out) return status::illegalOperation;
    *out = nullptr;
    QSettings& storage = *self(host).storage_;
    const QString name = keyText(key);
    if (name.isEmpty() || !storage.contains(name)) return status::unknownProperty;
    const QString text = storage.value(name).toString();
    bool isNumber = false;
    // Every value comes back as text, so "48000" returns as a number object and "abc" as a string,
    // whichever kind was written.
    const double value = text.toDouble(&isNumber);
    if (isNumber) {
        *out = &(new StoredNumber{{{objectKind::number, &releaseNumber}, value}})->number.header;
    } else {
        auto* stored =
            new StoredString{{{objectKind::string, &releaseString}, nullptr, 0}, text.toStdString()};
        stored->string.utf8 = stored->text.data();
        stored->string.length = uint32_t(stored->text.size());
        *out = &stored->string.header;
    }
    return status::ok;
}

OSStatus PlugInHost::writeToStorage(const HostInterface* host, StringRef key, const PlugInObject* data) {
    QSettings& storage = *self(host).storage_;
    const QString name = keyText(key);
    if (name.isEmpty() || !data) return status::illegalOperation;
    if (data->kind == objectKind::number)
        storage.setValue(name, reinterpret_cast<const PlugInNumber*>(data)->value);
    else if (data->kind == objectKind::string)
        storage.setValue(name, keyText(reinterpret_cast<const PlugInString*>(data)));
    else
        return status::unsupportedFormat;
    // Written to the file at once, so the value survives the process being killed.
    storage.sync();
    return storage.status() == QSettings::NoError ? status::ok : status::illegalOperation;
}

OSStatus PlugInHost::deleteFromStorage(const HostInterface* host, StringRef key) {
    QSettings& storage = *self(host).storage_;
    // Removing a key that is absent changes nothing and still reports success.
    storage.remove(keyText(key));
    storage.sync();
    return status::ok;
}

OSStatus PlugInHost::requestChange(const HostInterface* host, ObjectID device, uint64_t action, void*) {
    if (device != kDeviceID) return status::badObject;
    // Only queued; setSampleRate performs the actions after its own call returns.
    self(host).pendingChanges_.push_back(action);
    return status::ok;
}

} // namespace orbo::loopback
