#pragma once

// Core Audio's hardware objects, as far as the macOS backend uses them (see
// ../check_macros.h). Four-character codes are written as their numbers.

#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>

NHC_EXTERN_C_BEGIN
NHC_ASSUME_NONNULL_BEGIN

typedef UInt32 AudioObjectID;
typedef UInt32 AudioObjectPropertySelector;
typedef UInt32 AudioObjectPropertyScope;
typedef UInt32 AudioObjectPropertyElement;

struct AudioObjectPropertyAddress {
    AudioObjectPropertySelector mSelector;
    AudioObjectPropertyScope mScope;
    AudioObjectPropertyElement mElement;
};
typedef struct AudioObjectPropertyAddress AudioObjectPropertyAddress;

enum : AudioObjectID { kAudioObjectUnknown = 0, kAudioObjectSystemObject = 1 };
enum : AudioObjectPropertyScope { kAudioObjectPropertyScopeGlobal = 0x676C6F62 };  // 'glob'
enum : AudioObjectPropertyElement { kAudioObjectPropertyElementMain NHC_INTRODUCED(12.0) = 0 };

enum : AudioObjectPropertySelector {
    kAudioHardwarePropertyProcessObjectList NHC_INTRODUCED(14.2) = 0x70727323,  // 'prs#'
};
enum : AudioObjectPropertySelector {
    kAudioHardwarePropertyDefaultInputDevice = 0x64496E20,  // 'dIn '
};
enum : AudioObjectPropertySelector {
    kAudioDevicePropertyDeviceIsRunningSomewhere = 0x676F6E65,  // 'gone'
};
enum : AudioObjectPropertySelector {
    kAudioProcessPropertyPID NHC_INTRODUCED(14.2) = 0x70706964,             // 'ppid'
    kAudioProcessPropertyBundleID NHC_INTRODUCED(14.2) = 0x70626964,        // 'pbid'
    kAudioProcessPropertyIsRunningInput NHC_INTRODUCED(14.2) = 0x70697269,  // 'piri'
};

OSStatus AudioObjectGetPropertyDataSize(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                        UInt32 inQualifierDataSize, const void* _Nullable inQualifierData,
                                        UInt32* outDataSize) NHC_INTRODUCED(10.4);
OSStatus AudioObjectGetPropertyData(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* _Nullable inQualifierData,
                                    UInt32* ioDataSize, void* outData) NHC_INTRODUCED(10.4);

enum : OSStatus { kAudioHardwareBadObjectError = 0x216F626A };  // '!obj'

typedef void (^AudioObjectPropertyListenerBlock)(UInt32 inNumberAddresses,
                                                 const AudioObjectPropertyAddress* inAddresses);
OSStatus AudioObjectAddPropertyListenerBlock(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                             dispatch_queue_t _Nullable inDispatchQueue,
                                             AudioObjectPropertyListenerBlock inListener) NHC_INTRODUCED(10.7);
OSStatus AudioObjectRemovePropertyListenerBlock(AudioObjectID inObjectID, const AudioObjectPropertyAddress* inAddress,
                                                dispatch_queue_t _Nullable inDispatchQueue,
                                                AudioObjectPropertyListenerBlock inListener) NHC_INTRODUCED(10.7);

NHC_ASSUME_NONNULL_END
NHC_EXTERN_C_END
