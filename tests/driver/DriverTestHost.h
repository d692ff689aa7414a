// A stand-in for the audio server in tests: a host interface with in-memory storage that
// records the driver's callbacks, and small helpers to call the driver's entry points.
#pragma once

#include "driver/PlugInTypes.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace orbo::driver::test {

using namespace orbo::plugin;

inline constexpr ObjectID kPlugIn = 1, kDevice = 2, kInput = 3, kOutput = 4;

// Packs four characters into one 32-bit code, with the first character in the top byte and the
// last in the bottom byte. Each char is cast through uint8_t first, so a byte above 0x7F is not
// sign-extended into the higher bytes.
inline uint32_t fourCCOf(const char* code) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The array-reference parameter accepts only a four-character literal plus its terminator. The
// element field is always 0.
inline PropertyAddress address(const char (&selector)[5], uint32_t scopeCode = scope::global) {
    return PropertyAddress{fourCC(selector), scopeCode, 0};
}

class FakeHost {
public:
    using Stored = std::variant<double, std::string>;

    // Callbacks get only the HostInterface pointer, so owner must point back at this object before
    // the driver sees interface(). DeleteFromStorage stays null, so this host offers no delete.
    FakeHost() {
        host_.owner = this;
        HostInterface& callbacks = host_.callbacks;
        callbacks.PropertiesChanged = &FakeHost::propertiesChanged;
        callbacks.CopyFromStorage = &FakeHost::copyFromStorage;
        callbacks.WriteToStorage = &FakeHost::writeToStorage;
        callbacks.DeleteFromStorage = nullptr;
        callbacks.RequestDeviceConfigurationChange = &FakeHost::requestChange;
    }
    // Copying is forbidden because host_.owner holds this object's address, and a copy's callbacks
    // would still update the original.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    const HostInterface* interface() const { return &host_.callbacks; }

    // Holds numbers or strings. Tests can preload strings, but writeToStorage only ever stores
    // numbers.
    std::map<std::string, Stored> storage;
    // Returned by requestChange, so a test can make the driver's configuration-change request
    // fail.
    OSStatus requestResult = status::ok;
    std::vector<uint64_t> requestedActions;
    std::vector<std::pair<ObjectID, PropertyAddress>> changedProperties;
    // Comparing these two counters shows whether the driver released every object copyFromStorage
    // gave it.
    int objectsHandedOut = 0;
    int objectsReleased = 0;

private:
    // The callbacks get the HostInterface pointer back and find their FakeHost through it.
    struct Callbacks {
        HostInterface callbacks;
        FakeHost* owner;
    } host_{};
    std::mutex mutex_;

    // The cast works only because callbacks is the first member of Callbacks, so its address is
    // the struct's address. Only a pointer taken from interface() may arrive here.
    static FakeHost& self(const HostInterface* host) {
        return *reinterpret_cast<const Callbacks*>(host)->owner;
    }
    static std::string text(StringRef key) {
        return key ? std::string(key->utf8, key->length) : std::string();
    }

    // The PlugInString comes first so its header pointer can be cast back in releaseString.
    // storage keeps the bytes alive that string.utf8 points into until release.
    struct OwnedString {
        PlugInString string;
        std::string storage;
        FakeHost* owner;
    };
    struct OwnedNumber {
        PlugInNumber number;
        FakeHost* owner;
    };

    static OSStatus propertiesChanged(const HostInterface* host, ObjectID object, uint32_t count,
                                      const PropertyAddress* addresses) {
        FakeHost& me = self(host);
        std::lock_guard lock(me.mutex_);
        for (uint32_t i = 0; i < count; ++i)
            me.changedProperties.emplace_back(object, addresses[i]);
        return status::ok;
    }
    // A missing key returns unknownProperty with *out left null. A found value comes back as a
    // heap object, owned by the caller until its release function runs.
    static OSStatus copyFromStorage(const HostInterface* host, StringRef key, const PlugInObject** out) {
        FakeHost& me = self(host);
        std::lock_guard lock(me.mutex_);
        *out = nullptr;
        auto found = me.storage.find(text(key));
        if (found == me.storage.end()) return status::unknownProperty;
        ++me.objectsHandedOut;
        if (const double* number = std::get_if<double>(&found->second)) {
            auto* owned = new OwnedNumber{{{objectKind::number, &releaseNumber}, *number}, &me};
            *out = &owned->number.header;
        } else {
            auto* owned = new OwnedString{{{objectKind::string, &releaseString}, nullptr, 0},
                                          std::get<std::string>(found->second),
                                          &me};
            // Filled in after construction because the bytes' address is only known once storage
            // sits inside the heap object.
            owned->string.utf8 = owned->storage.data();
            owned->string.length = uint32_t(owned->storage.size());
            *out = &owned->string.header;
        }
        return status::ok;
    }
    static void releaseNumber(const PlugInObject* object) {
        auto* owned = reinterpret_cast<const OwnedNumber*>(object);
        ++owned->owner->objectsReleased;
        delete owned;
    }
    static void releaseString(const PlugInObject* object) {
        auto* owned = reinterpret_cast<const OwnedString*>(object);
        ++owned->owner->objectsReleased;
        delete owned;
    }
    static OSStatus writeToStorage(const HostInterface* host, StringRef key, const PlugInObject* data) {
        FakeHost& me = self(host);
        std::lock_guard lock(me.mutex_);
        // Null data and non-number objects are ignored, yet the call still reports ok.
        if (data && data->kind == objectKind::number)
            me.storage[text(key)] = reinterpret_cast<const PlugInNumber*>(data)->value;
        return status::ok;
    }
    // Records the action in call order and answers with whatever requestResult holds at that
    // moment.
    static OSStatus requestChange(const HostInterface* host, ObjectID, uint64_t action, void*) {
        FakeHost& me = self(host);
        std::lock_guard lock(me.mutex_);
        me.requestedActions.push_back(action);
        return me.requestResult;
    }
};

// Calls into a driver reference the way a server does.
struct DriverCalls {
    DriverRef ref = nullptr;
    // ref points to a pointer to the driver's function table.
    DriverInterface& table() const { return **ref; }

    OSStatus get(ObjectID object, const PropertyAddress& addr, uint32_t bufferSize, void* buffer,
                 uint32_t* outSize, uint32_t qualifierSize = 0, const void* qualifier = nullptr) const {
        return table().GetPropertyData(ref, object, 0, &addr, qualifierSize, qualifier, bufferSize, outSize,
                                       buffer);
    }
    template <typename T> T value(ObjectID object, const PropertyAddress& addr) const {
        T result{};
        uint32_t size = 0;
        // Any failure, or a reply of the wrong size, yields a value-initialised T, so a zero
        // result cannot be told apart from a failed read.
        if (get(object, addr, sizeof(T), &result, &size) != status::ok || size != sizeof(T)) return T{};
        return result;
    }
    std::string string(ObjectID object, const PropertyAddress& addr) const {
        StringRef text = value<StringRef>(object, addr);
        return text ? std::string(text->utf8, text->length) : std::string("<none>");
    }
    OSStatus set(ObjectID object, const PropertyAddress& addr, uint32_t size, const void* data) const {
        return table().SetPropertyData(ref, object, 0, &addr, 0, nullptr, size, data);
    }
    double sampleRate() const { return value<double>(kDevice, address("nsrt")); }

    OSStatus io(uint32_t operation, ObjectID stream, uint32_t frames, double sampleTime,
                float* buffer) const {
        // Input and output time stamps get the same sample time, so a write and a read at one
        // start time address the same frames.
        IOCycleInfo cycle{};
        cycle.inputTime.sampleTime = sampleTime;
        cycle.outputTime.sampleTime = sampleTime;
        return table().DoIOOperation(ref, kDevice, stream, 0, operation, frames, &cycle, buffer, nullptr);
    }
    OSStatus writeMix(uint32_t frames, double sampleTime, const float* buffer) const {
        // io takes a mutable buffer, so constness is cast away to share one path with readInput.
        return io(operation::writeMix, kOutput, frames, sampleTime, const_cast<float*>(buffer));
    }
    OSStatus readInput(uint32_t frames, double sampleTime, float* buffer) const {
        return io(operation::readInput, kInput, frames, sampleTime, buffer);
    }
};

} // namespace orbo::driver::test
