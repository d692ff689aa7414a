// The driver's entry points, as placed in gDriverInterface.
#pragma once

#include "driver/PlugInTypes.h"

namespace orbo::driver {

using namespace orbo::plugin;

// All three take an untyped pointer and check it with isDriver. QueryInterface accepts only the
// unknown and driver interface UUIDs, and counts a reference before handing out the driver
// reference.
HRESULT OrboAudio_QueryInterface(void* driver, UUIDBytes interfaceID, void** outInterface);
uint32_t OrboAudio_AddRef(void* driver);
uint32_t OrboAudio_Release(void* driver);
// Stores the host for later storage writes, rate-change requests and property-change notices. It
// also restores a stored sample rate, so it must run before any of those.
OSStatus OrboAudio_Initialize(DriverRef driver, const HostInterface* host);
// Both return unsupportedOperation; the driver has only its one fixed device.
OSStatus OrboAudio_CreateDevice(DriverRef driver, StringRef description, const ClientInfo* client,
                                ObjectID* outDevice);
OSStatus OrboAudio_DestroyDevice(DriverRef driver, ObjectID device);
// Both only check the driver and kDeviceID; no per-client state is kept.
OSStatus OrboAudio_AddDeviceClient(DriverRef driver, ObjectID device, const ClientInfo* client);
OSStatus OrboAudio_RemoveDeviceClient(DriverRef driver, ObjectID device, const ClientInfo* client);
// action is an index into kSampleRates, as sent to the host by requestSampleRate. Abort changes
// nothing because nothing is applied before Perform.
OSStatus OrboAudio_PerformDeviceConfigurationChange(DriverRef driver, ObjectID device, uint64_t action,
                                                    void* changeInfo);
OSStatus OrboAudio_AbortDeviceConfigurationChange(DriverRef driver, ObjectID device, uint64_t action,
                                                  void* changeInfo);

// Answers false, not a status, for a bad driver or a null address.
bool OrboAudio_HasProperty(DriverRef driver, ObjectID object, pid_t client, const PropertyAddress* address);
OSStatus OrboAudio_IsPropertySettable(DriverRef driver, ObjectID object, pid_t client,
                                      const PropertyAddress* address, bool* outSettable);
// Builds the same full value as GetPropertyData; the size reported is the whole value, even for
// lists.
OSStatus OrboAudio_GetPropertyDataSize(DriverRef driver, ObjectID object, pid_t client,
                                       const PropertyAddress* address, uint32_t qualifierSize,
                                       const void* qualifier, uint32_t* outSize);
OSStatus OrboAudio_GetPropertyData(DriverRef driver, ObjectID object, pid_t client,
                                   const PropertyAddress* address, uint32_t qualifierSize,
                                   const void* qualifier, uint32_t dataSize, uint32_t* outDataSize,
                                   void* outData);
// Only device 'nsrt' and stream 'sact', 'sfmt' and 'pft ' are accepted. Rate changes take effect
// later, through the host.
OSStatus OrboAudio_SetPropertyData(DriverRef driver, ObjectID object, pid_t client,
                                   const PropertyAddress* address, uint32_t qualifierSize,
                                   const void* qualifier, uint32_t dataSize, const void* data);

// StartIO and StopIO keep a nesting count; the client argument is ignored.
OSStatus OrboAudio_StartIO(DriverRef driver, ObjectID device, uint32_t client);
OSStatus OrboAudio_StopIO(DriverRef driver, ObjectID device, uint32_t client);
// The seed is always 1.
OSStatus OrboAudio_GetZeroTimeStamp(DriverRef driver, ObjectID device, uint32_t client, double* outSampleTime,
                                    uint64_t* outHostTime, uint64_t* outSeed);
// Claims only readInput and writeMix, both done in place.
OSStatus OrboAudio_WillDoIOOperation(DriverRef driver, ObjectID device, uint32_t client, uint32_t operation,
                                     bool* outWillDo, bool* outWillDoInPlace);
// Only checks the driver and device.
OSStatus OrboAudio_BeginIOOperation(DriverRef driver, ObjectID device, ObjectID stream, uint32_t client,
                                    uint32_t operation, uint32_t frameCount, const IOCycleInfo* cycle);
// Moves audio between mainBuffer and the loopback ring, keyed by the cycle's sample times.
OSStatus OrboAudio_DoIOOperation(DriverRef driver, ObjectID device, ObjectID stream, uint32_t client,
                                 uint32_t operation, uint32_t frameCount, const IOCycleInfo* cycle,
                                 void* mainBuffer, void* secondaryBuffer);
OSStatus OrboAudio_EndIOOperation(DriverRef driver, ObjectID device, ObjectID stream, uint32_t client,
                                  uint32_t operation, uint32_t frameCount, const IOCycleInfo* cycle);

} // namespace orbo::driver

// The one exported symbol.
extern "C" __attribute__((visibility("default"))) void*
OrboVirtualAudio_Create(const void* allocator, const orbo::plugin::UUIDBytes* requestedType);
