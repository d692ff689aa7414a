// The audio server plug-in interface as this driver speaks it: status codes, object and
// property addressing, stream formats, IO cycle information, UUIDs, the small immutable
// string and number objects, the host interface and the driver's entry-point table.
// Shared by the driver library and by every program that hosts it; plain data only.
#pragma once

#include <cstdint>
#include <sys/types.h>

namespace orbo::plugin {

// Four-character codes are packed big-endian: 'abcd' → 0x61626364.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

using OSStatus = int32_t;
using HRESULT = int32_t;
using ObjectID = uint32_t;

namespace status {
inline constexpr OSStatus ok = 0;
inline constexpr OSStatus badObject = OSStatus(fourCC("!obj"));
inline constexpr OSStatus illegalOperation = OSStatus(fourCC("nope"));
inline constexpr OSStatus unknownProperty = OSStatus(fourCC("who?"));
inline constexpr OSStatus badPropertySize = OSStatus(fourCC("!siz"));
inline constexpr OSStatus unsupportedOperation = OSStatus(fourCC("unop"));
inline constexpr OSStatus badDevice = OSStatus(fourCC("!dev"));
inline constexpr OSStatus unsupportedFormat = OSStatus(fourCC("!dat"));
inline constexpr HRESULT noInterface = HRESULT(0x80000004u);
} // namespace status

namespace scope {
inline constexpr uint32_t global = fourCC("glob");
inline constexpr uint32_t input = fourCC("inpt");
inline constexpr uint32_t output = fourCC("outp");
} // namespace scope

inline constexpr ObjectID plugInObjectID = 1;

struct PropertyAddress {
    uint32_t selector;
    uint32_t scope;
    uint32_t element;
};

// Linear PCM description; 40 bytes as on the wire.
struct StreamBasicDescription {
    double sampleRate;
    uint32_t formatID;
    uint32_t formatFlags;
    uint32_t bytesPerPacket;
    uint32_t framesPerPacket;
    uint32_t bytesPerFrame;
    uint32_t channelsPerFrame;
    uint32_t bitsPerChannel;
    uint32_t reserved;
};
static_assert(sizeof(StreamBasicDescription) == 40);

inline constexpr uint32_t formatLinearPCM = fourCC("lpcm");
inline constexpr uint32_t formatFlagIsFloat = 1u << 0;
inline constexpr uint32_t formatFlagIsPacked = 1u << 3;

struct ValueRange {
    double minimum;
    double maximum;
};
static_assert(sizeof(ValueRange) == 16);

// One entry of an "available formats" list: a format and the rates it covers.
struct StreamRangedDescription {
    StreamBasicDescription format;
    ValueRange sampleRateRange;
};
static_assert(sizeof(StreamRangedDescription) == 56);

struct TimeStamp {
    double sampleTime;
    uint64_t hostTime;
    double rateScalar;
    uint32_t flags;
    uint32_t reserved;
};

struct IOCycleInfo {
    uint64_t cycleCounter;
    uint32_t nominalFrameCount;
    uint32_t reserved;
    TimeStamp currentTime;
    TimeStamp inputTime;  // sample time the input streams are read at
    TimeStamp outputTime; // sample time the output streams are written at
    TimeStamp nextCycleTime;
};

namespace operation {
inline constexpr uint32_t readInput = fourCC("read");
inline constexpr uint32_t writeMix = fourCC("rite");
} // namespace operation

struct UUIDBytes {
    uint8_t bytes[16];
};
static_assert(sizeof(UUIDBytes) == 16);

inline bool operator==(const UUIDBytes& a, const UUIDBytes& b) {
    for (int i = 0; i < 16; ++i)
        if (a.bytes[i] != b.bytes[i]) return false;
    return true;
}

// 443ABAB8-E7B3-491A-B985-BEB9187030DB: the type every audio server plug-in factory is asked for.
inline constexpr UUIDBytes plugInTypeUUID{
    {0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, 0xB9, 0x18, 0x70, 0x30, 0xDB}};
// EEA5773D-CC43-49F1-8E00-8F96E7D23B17: the driver interface.
inline constexpr UUIDBytes driverInterfaceUUID{
    {0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, 0x96, 0xE7, 0xD2, 0x3B, 0x17}};
// 00000000-0000-0000-C000-000000000046: the base COM interface.
inline constexpr UUIDBytes unknownInterfaceUUID{{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Reference-style objects passed across the interface. A value handed out by the driver is
// immutable and lives as long as the library; release() on it is a no-op. Objects a host
// hands to the driver (CopyFromStorage) carry the host's own release function.
struct PlugInObject {
    uint32_t kind; // objectKind::string or objectKind::number
    void (*release)(const PlugInObject* self);
};

namespace objectKind {
inline constexpr uint32_t string = fourCC("strg");
inline constexpr uint32_t number = fourCC("numb");
} // namespace objectKind

struct PlugInString {
    PlugInObject header;
    const char* utf8;
    uint32_t length; // bytes, without a terminator
};

struct PlugInNumber {
    PlugInObject header;
    double value;
};

using StringRef = const PlugInString*;

inline void releaseObject(const PlugInObject* object) {
    if (object && object->release) object->release(object);
}

struct ClientInfo {
    uint32_t clientID;
    pid_t processID;
    bool isNativeEndian;
    StringRef bundleID;
};

// Services the audio server offers the driver. Every function gets the host pointer first,
// so a host can keep its own state in a struct that begins with this one.
struct HostInterface {
    OSStatus (*PropertiesChanged)(const HostInterface* host, ObjectID object, uint32_t addressCount,
                                  const PropertyAddress* addresses);
    OSStatus (*CopyFromStorage)(const HostInterface* host, StringRef key, const PlugInObject** outData);
    OSStatus (*WriteToStorage)(const HostInterface* host, StringRef key, const PlugInObject* data);
    OSStatus (*DeleteFromStorage)(const HostInterface* host, StringRef key);
    OSStatus (*RequestDeviceConfigurationChange)(const HostInterface* host, ObjectID device,
                                                 uint64_t changeAction, void* changeInfo);
};

struct DriverInterface;
// The driver reference: the address of a variable that holds the address of the table.
using DriverRef = DriverInterface**;

// Entry-point table, in the interface's fixed slot order (a reserved slot first).
struct DriverInterface {
    void* reserved;
    HRESULT (*QueryInterface)(void* driver, UUIDBytes interfaceID, void** outInterface);
    uint32_t (*AddRef)(void* driver);
    uint32_t (*Release)(void* driver);
    OSStatus (*Initialize)(DriverRef driver, const HostInterface* host);
    OSStatus (*CreateDevice)(DriverRef driver, StringRef description, const ClientInfo* client,
                             ObjectID* outDevice);
    OSStatus (*DestroyDevice)(DriverRef driver, ObjectID device);
    OSStatus (*AddDeviceClient)(DriverRef driver, ObjectID device, const ClientInfo* client);
    OSStatus (*RemoveDeviceClient)(DriverRef driver, ObjectID device, const ClientInfo* client);
    OSStatus (*PerformDeviceConfigurationChange)(DriverRef driver, ObjectID device, uint64_t action,
                                                 void* changeInfo);
    OSStatus (*AbortDeviceConfigurationChange)(DriverRef driver, ObjectID device, uint64_t action,
                                               void* changeInfo);
    bool (*HasProperty)(DriverRef driver, ObjectID object, pid_t client, const PropertyAddress* address);
    OSStatus (*IsPropertySettable)(DriverRef driver, ObjectID object, pid_t client,
                                   const PropertyAddress* address, bool* outSettable);
    OSStatus (*GetPropertyDataSize)(DriverRef driver, ObjectID object, pid_t client,
                                    const PropertyAddress* address, uint32_t qualifierSize,
                                    const void* qualifier, uint32_t* outSize);
    OSStatus (*GetPropertyData)(DriverRef driver, ObjectID object, pid_t client,
                                const PropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                                uint32_t dataSize, uint32_t* outDataSize, void* outData);
    OSStatus (*SetPropertyData)(DriverRef driver, ObjectID object, pid_t client,
                                const PropertyAddress* address, uint32_t qualifierSize, const void* qualifier,
                                uint32_t dataSize, const void* data);
    OSStatus (*StartIO)(DriverRef driver, ObjectID device, uint32_t client);
    OSStatus (*StopIO)(DriverRef driver, ObjectID device, uint32_t client);
    OSStatus (*GetZeroTimeStamp)(DriverRef driver, ObjectID device, uint32_t client, double* outSampleTime,
                                 uint64_t* outHostTime, uint64_t* outSeed);
    OSStatus (*WillDoIOOperation)(DriverRef driver, ObjectID device, uint32_t client, uint32_t operation,
                                  bool* outWillDo, bool* outWillDoInPlace);
    OSStatus (*BeginIOOperation)(DriverRef driver, ObjectID device, ObjectID stream, uint32_t client,
                                 uint32_t operation, uint32_t frameCount, const IOCycleInfo* cycle);
    OSStatus (*DoIOOperation)(DriverRef driver, ObjectID device, ObjectID stream, uint32_t client,
                              uint32_t operation, uint32_t frameCount, const IOCycleInfo* cycle,
                              void* mainBuffer, void* secondaryBuffer);
    OSStatus (*EndIOOperation)(DriverRef driver, ObjectID device, ObjectID stream, uint32_t client,
                               uint32_t operation, uint32_t frameCount, const IOCycleInfo* cycle);
};

// The exported factory: the driver reference for plugInTypeUUID, else null.
using FactoryFunction = void* (*)(const void* allocator, const UUIDBytes* requestedType);
inline constexpr const char* factoryName = "OrboVirtualAudio_Create";

} // namespace orbo::plugin
