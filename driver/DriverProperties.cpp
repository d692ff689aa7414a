// The property entry points: which properties each of the four objects has, their sizes
// and values, which are settable, and what setting them does.
#include "driver/DriverEntryPoints.h"
#include "driver/DriverState.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace orbo::driver {

namespace {

// Wraps a literal without copying it. The length excludes the terminating null, and the literal's
// static lifetime keeps the pointer valid.
template <size_t N> constexpr PlugInString staticString(const char (&text)[N]) {
    return PlugInString{{objectKind::string, nullptr}, text, uint32_t(N - 1)};
}

const PlugInString kManufacturer = staticString("Fernwick");
const PlugInString kDeviceName = staticString("Orbo Stereo");
const PlugInString kDeviceUID = staticString("net.fernwick.OrboVirtualStereo.device");
const PlugInString kModelUID = staticString("net.fernwick.OrboVirtualStereo.model");
const PlugInString kInputStreamName = staticString("Orbo Stereo Input");
const PlugInString kOutputStreamName = staticString("Orbo Stereo Output");
const PlugInString kEmptyString = staticString("");

// The stream selectors that can be set; on the device only 'nsrt' can be set.
constexpr uint32_t kSettableStreamSelectors[] = {fourCC("sact"), fourCC("sfmt"), fourCC("pft ")};

// propertyExists checks membership in these lists. A listed selector with no case in the value
// functions yields an empty value of size 0.
constexpr uint32_t kPlugInSelectors[] = {fourCC("bcls"), fourCC("clas"), fourCC("stdv"), fourCC("lmak"),
                                         fourCC("ownd"), fourCC("dev#"), fourCC("uidd"), fourCC("box#"),
                                         fourCC("uidb"), fourCC("rsrc")};
// These exist in every scope, unlike the directional list below.
constexpr uint32_t kDeviceSelectors[] = {fourCC("bcls"), fourCC("clas"), fourCC("stdv"), fourCC("lnam"),
                                         fourCC("lmak"), fourCC("uid "), fourCC("muid"), fourCC("tran"),
                                         fourCC("akin"), fourCC("clkd"), fourCC("livn"), fourCC("goin"),
                                         fourCC("hidn"), fourCC("cstb"), fourCC("ctrl"), fourCC("ring"),
                                         fourCC("nsrt"), fourCC("nsr#"), fourCC("stm#"), fourCC("ownd")};
// These exist only in the input and output scopes.
constexpr uint32_t kDeviceDirectionalSelectors[] = {fourCC("dch2"), fourCC("dflt"), fourCC("sflt"),
                                                    fourCC("ltnc"), fourCC("saft")};
constexpr uint32_t kStreamSelectors[] = {fourCC("bcls"), fourCC("clas"), fourCC("stdv"), fourCC("lnam"),
                                         fourCC("ownd"), fourCC("sact"), fourCC("sdir"), fourCC("term"),
                                         fourCC("schn"), fourCC("ltnc"), fourCC("sfmt"), fourCC("pft "),
                                         fourCC("sfma"), fourCC("pfta")};

// A linear search, run over the short fixed lists above.
template <size_t N> bool contains(const uint32_t (&selectors)[N], uint32_t selector) {
    return std::find(std::begin(selectors), std::end(selectors), selector) != std::end(selectors);
}

bool isStream(ObjectID object) {
    return object == kInputStreamID || object == kOutputStreamID;
}

// For example, 'dch2' in the global scope is unknown, while 'dch2' in the output scope exists. Any
// object ID other than the four known ones has no properties.
bool propertyExists(ObjectID object, const PropertyAddress& address) {
    switch (object) {
    case kPlugInID:
        return contains(kPlugInSelectors, address.selector);
    case kDeviceID:
        if (contains(kDeviceSelectors, address.selector)) return true;
        return (address.scope == scope::input || address.scope == scope::output) &&
               contains(kDeviceDirectionalSelectors, address.selector);
    case kInputStreamID:
    case kOutputStreamID:
        return contains(kStreamSelectors, address.selector);
    default:
        return false;
    }
}

// Only device 'nsrt' and the three stream selectors in kSettableStreamSelectors can be set.
bool propertySettable(ObjectID object, uint32_t selector) {
    if (object == kDeviceID) return selector == fourCC("nsrt");
    return isStream(object) && contains(kSettableStreamSelectors, selector);
}

// A property value, built in full. Lists hand out as many whole entries as the caller's
// buffer holds; every other value needs a buffer of its full size.
struct Value {
    // Sized for four StreamRangedDescription entries, the largest value. 'sfma' and 'pfta' append
    // one per kSampleRates entry and append does no bounds check, so kSampleRates must have at
    // most four entries. alignas(8) suits the doubles inside.
    alignas(8) unsigned char bytes[4 * sizeof(StreamRangedDescription)];
    uint32_t size = 0;
    uint32_t entrySize = 0; // 0 for a single value

    // Copies raw bytes at the current end; the caller must keep the total within bytes.
    template <typename T> void append(const T& item) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::memcpy(bytes + size, &item, sizeof(T));
        size += sizeof(T);
    }
    void word(uint32_t value) { append(value); }
    // Stores a pointer to the static PlugInString, not its characters.
    void string(const PlugInString& text) { append(StringRef(&text)); }
    // Marks the value as a list, so GetPropertyData may return a whole-entry prefix. An empty list
    // has size 0.
    void list(std::initializer_list<ObjectID> ids) {
        entrySize = sizeof(ObjectID);
        for (ObjectID id : ids)
            append(id);
    }
};

// The qualifier holds a StringRef, which memcpy copies out whatever its alignment. A match needs a
// string object whose length and bytes equal the device UID.
bool qualifierIsDeviceUID(uint32_t qualifierSize, const void* qualifier) {
    if (!qualifier || qualifierSize != sizeof(StringRef)) return false;
    StringRef text = nullptr;
    std::memcpy(&text, qualifier, sizeof(text));
    return text && text->header.kind == objectKind::string && text->utf8 &&
           text->length == kDeviceUID.length &&
           std::memcmp(text->utf8, kDeviceUID.utf8, kDeviceUID.length) == 0;
}

// Takes gStateMutex, so callers must not already hold it.
double currentSampleRate() {
    std::lock_guard state(gStateMutex);
    return gSampleRate;
}

void plugInValue(uint32_t selector, uint32_t qualifierSize, const void* qualifier, Value& value) {
    switch (selector) {
    case fourCC("bcls"):
        return value.word(fourCC("aobj"));
    case fourCC("clas"):
        return value.word(fourCC("aplg"));
    case fourCC("stdv"):
        return value.word(0);
    case fourCC("lmak"):
        return value.string(kManufacturer);
    case fourCC("ownd"):
    case fourCC("dev#"):
        return value.list({kDeviceID});
    case fourCC("uidd"):
        // The device ID when the qualifier names the device's UID, otherwise 0.
        return value.word(qualifierIsDeviceUID(qualifierSize, qualifier) ? kDeviceID : 0);
    case fourCC("box#"):
        return value.list({});
    case fourCC("uidb"):
        return value.word(0);
    case fourCC("rsrc"):
        return value.string(kEmptyString);
    }
}

// Global scope lists both streams, and an input or output scope lists one. Any other scope gets an
// empty list.
void streamsInScope(uint32_t scopeCode, Value& value) {
    if (scopeCode == scope::input) return value.list({kInputStreamID});
    if (scopeCode == scope::output) return value.list({kOutputStreamID});
    if (scopeCode == scope::global) return value.list({kInputStreamID, kOutputStreamID});
    value.list({});
}

void deviceValue(const PropertyAddress& address, Value& value) {
    switch (address.selector) {
    case fourCC("bcls"):
        return value.word(fourCC("aobj"));
    case fourCC("clas"):
        return value.word(fourCC("adev"));
    case fourCC("stdv"):
        return value.word(kPlugInID);
    case fourCC("lnam"):
        return value.string(kDeviceName);
    case fourCC("lmak"):
        return value.string(kManufacturer);
    case fourCC("uid "):
        return value.string(kDeviceUID);
    case fourCC("muid"):
        return value.string(kModelUID);
    case fourCC("tran"):
        return value.word(fourCC("virt"));
    case fourCC("akin"):
        return value.list({kDeviceID});
    case fourCC("clkd"):
        return value.word(0);
    case fourCC("livn"):
        return value.word(1);
    case fourCC("goin"): {
        std::lock_guard state(gStateMutex);
        // 1 while any StartIO is still unmatched by a StopIO.
        return value.word(gIORunning > 0 ? 1 : 0);
    }
    case fourCC("hidn"):
        return value.word(0);
    case fourCC("cstb"):
        return value.word(1);
    case fourCC("ctrl"):
        return value.list({});
    case fourCC("ring"):
        return value.word(kRingFrames);
    case fourCC("nsrt"):
        // An 8-byte double, not a word.
        return value.append(currentSampleRate());
    case fourCC("nsr#"):
        // Each rate is a range whose minimum equals its maximum, so only the listed rates are
        // offered.
        value.entrySize = sizeof(ValueRange);
        for (double rate : kSampleRates)
            value.append(ValueRange{rate, rate});
        return;
    case fourCC("stm#"):
    case fourCC("ownd"):
        return streamsInScope(address.scope, value);
    case fourCC("dch2"):
        // Two words, so the value is 8 bytes.
        value.word(1);
        return value.word(2);
    case fourCC("dflt"):
        return value.word(1);
    case fourCC("sflt"):
        return value.word(0);
    case fourCC("ltnc"):
        return value.word(0);
    case fourCC("saft"):
        return value.word(0);
    }
}

void streamValue(ObjectID stream, uint32_t selector, Value& value) {
    const bool input = stream == kInputStreamID;
    switch (selector) {
    case fourCC("bcls"):
        return value.word(fourCC("aobj"));
    case fourCC("clas"):
        return value.word(fourCC("astr"));
    case fourCC("stdv"):
        return value.word(kDeviceID);
    case fourCC("lnam"):
        return value.string(input ? kInputStreamName : kOutputStreamName);
    case fourCC("ownd"):
        return value.list({});
    case fourCC("sact"): {
        std::lock_guard state(gStateMutex);
        // Read under the lock because setStreamActive writes these flags.
        return value.word((input ? gInputActive : gOutputActive) ? 1 : 0);
    }
    case fourCC("sdir"):
        // 1 for the input stream, 0 for the output.
        return value.word(input ? 1 : 0);
    case fourCC("term"):
        return value.word(fourCC("line"));
    case fourCC("schn"):
        return value.word(1);
    case fourCC("ltnc"):
        return value.word(0);
    case fourCC("sfmt"):
    case fourCC("pft "):
        // Both streams report the one shared device rate, so a rate change alters both formats.
        return value.append(streamFormat(currentSampleRate()));
    case fourCC("sfma"):
    case fourCC("pfta"):
        value.entrySize = sizeof(StreamRangedDescription);
        for (double rate : kSampleRates)
            value.append(StreamRangedDescription{streamFormat(rate), {rate, rate}});
        return;
    }
}

void propertyValue(ObjectID object, const PropertyAddress& address, uint32_t qualifierSize,
                   const void* qualifier, Value& value) {
    // Any other object is treated as a stream; callers reach this only after propertyExists, so it
    // is one of the two streams.
    if (object == kPlugInID)
        plugInValue(address.selector, qualifierSize, qualifier, value);
    else if (object == kDeviceID)
        deviceValue(address, value);
    else
        streamValue(object, address.selector, value);
}

// Common checks: a good driver and the pointers the call needs ('nope'), then a property
// that exists on the object ('who?').
OSStatus checkCall(DriverRef driver, ObjectID object, const PropertyAddress* address, bool pointersPresent) {
    // Callers return any nonzero result at once, so status::ok must be zero.
    if (!isDriver(driver) || !address || !pointersPresent) return status::illegalOperation;
    if (!propertyExists(object, *address)) return status::unknownProperty;
    return status::ok;
}

OSStatus setStreamActive(ObjectID stream, uint32_t dataSize, const void* data) {
    // Only an exact 4-byte value is accepted; any nonzero value means active.
    if (dataSize != sizeof(uint32_t)) return status::badPropertySize;
    uint32_t requested = 0;
    std::memcpy(&requested, data, sizeof(requested));
    bool changed = false;
    {
        std::lock_guard state(gStateMutex);
        bool& active = stream == kInputStreamID ? gInputActive : gOutputActive;
        // changed is worked out before the write, so the host is told only on a real change, and
        // only after the lock is dropped.
        changed = active != (requested != 0);
        active = requested != 0;
    }
    const HostInterface* host = gHost.load(std::memory_order_acquire);
    if (changed && host && host->PropertiesChanged) {
        const PropertyAddress address{fourCC("sact"), scope::global, 0};
        host->PropertiesChanged(host, stream, 1, &address);
    }
    return status::ok;
}

OSStatus setStreamFormat(uint32_t dataSize, const void* data) {
    if (dataSize != sizeof(StreamBasicDescription)) return status::badPropertySize;
    StreamBasicDescription format{};
    std::memcpy(&format, data, sizeof(format));
    // Checks the format ID, the float flag, the channel count, 32 bits and a listed rate; other
    // fields are not checked. The rate then goes through requestSampleRate, so setting the current
    // format succeeds without a change.
    if (format.formatID != formatLinearPCM || !(format.formatFlags & formatFlagIsFloat) ||
        format.channelsPerFrame != kChannels || format.bitsPerChannel != 32 ||
        sampleRateIndex(format.sampleRate) < 0)
        return status::unsupportedFormat;
    return requestSampleRate(format.sampleRate);
}

OSStatus setNominalSampleRate(uint32_t dataSize, const void* data) {
    if (dataSize != sizeof(double)) return status::badPropertySize;
    double rate = 0.0;
    std::memcpy(&rate, data, sizeof(rate));
    // An unlisted rate gives illegalOperation here, where setStreamFormat gives unsupportedFormat.
    if (sampleRateIndex(rate) < 0) return status::illegalOperation;
    return requestSampleRate(rate);
}

} // namespace

bool OrboAudio_HasProperty(DriverRef driver, ObjectID object, pid_t, const PropertyAddress* address) {
    return isDriver(driver) && address && propertyExists(object, *address);
}

OSStatus OrboAudio_IsPropertySettable(DriverRef driver, ObjectID object, pid_t,
                                      const PropertyAddress* address, bool* outSettable) {
    if (const OSStatus result = checkCall(driver, object, address, outSettable != nullptr)) return result;
    *outSettable = propertySettable(object, address->selector);
    return status::ok;
}

OSStatus OrboAudio_GetPropertyDataSize(DriverRef driver, ObjectID object, pid_t,
                                       const PropertyAddress* address, uint32_t qualifierSize,
                                       const void* qualifier, uint32_t* outSize) {
    if (const OSStatus result = checkCall(driver, object, address, outSize != nullptr)) return result;
    // The full value is built just to learn its size. For 'uidd' the qualifier changes the value
    // but not its size.
    Value value;
    propertyValue(object, *address, qualifierSize, qualifier, value);
    *outSize = value.size;
    return status::ok;
}

OSStatus OrboAudio_GetPropertyData(DriverRef driver, ObjectID object, pid_t, const PropertyAddress* address,
                                   uint32_t qualifierSize, const void* qualifier, uint32_t dataSize,
                                   uint32_t* outDataSize, void* outData) {
    if (const OSStatus result = checkCall(driver, object, address, outDataSize && outData)) return result;
    // GetPropertyData requires a well-formed 'uidd' qualifier, which GetPropertyDataSize does not
    // check.
    if (object == kPlugInID && address->selector == fourCC("uidd") &&
        (!qualifier || qualifierSize != sizeof(StringRef)))
        return status::badPropertySize;
    Value value;
    propertyValue(object, *address, qualifierSize, qualifier, value);
    uint32_t size = value.size;
    if (value.entrySize == 0) {
        if (dataSize < size) return status::badPropertySize;
    } else {
        // A list is cut to whole entries. With 4-byte entries, three IDs (12 bytes) and dataSize
        // 10, 10/4·4 = 8, so two IDs are copied. A dataSize of 0 copies nothing and still returns
        // ok.
        size = std::min(dataSize / value.entrySize * value.entrySize, value.size);
    }
    std::memcpy(outData, value.bytes, size);
    *outDataSize = size;
    return status::ok;
}

OSStatus OrboAudio_SetPropertyData(DriverRef driver, ObjectID object, pid_t, const PropertyAddress* address,
                                   uint32_t, const void*, uint32_t dataSize, const void* data) {
    if (const OSStatus result = checkCall(driver, object, address, data != nullptr)) return result;
    // A property that exists but cannot be set is refused after the existence check.
    if (!propertySettable(object, address->selector)) return status::unsupportedOperation;
    // On the device, only 'nsrt' gets this far.
    if (object == kDeviceID) return setNominalSampleRate(dataSize, data);
    if (address->selector == fourCC("sact")) return setStreamActive(object, dataSize, data);
    // The remaining stream selectors, 'sfmt' and 'pft ', both set the format.
    return setStreamFormat(dataSize, data);
}

} // namespace orbo::driver
