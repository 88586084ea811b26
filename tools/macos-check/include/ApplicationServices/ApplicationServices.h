#pragma once

// The Accessibility API of ApplicationServices, as far as the macOS backend
// uses it (see ../check_macros.h).

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

NHC_EXTERN_C_BEGIN
NHC_ASSUME_NONNULL_BEGIN

typedef const struct __AXUIElement* AXUIElementRef;

typedef enum AXError : int32_t {
    kAXErrorSuccess = 0,
    kAXErrorFailure = -25200,
    kAXErrorIllegalArgument = -25201,
    kAXErrorInvalidUIElement = -25202,
    kAXErrorInvalidUIElementObserver = -25203,
    kAXErrorCannotComplete = -25204,
    kAXErrorAttributeUnsupported = -25205,
    kAXErrorActionUnsupported = -25206,
    kAXErrorNotificationUnsupported = -25207,
    kAXErrorNotImplemented = -25208,
    kAXErrorNotificationAlreadyRegistered = -25209,
    kAXErrorNotificationNotRegistered = -25210,
    kAXErrorAPIDisabled = -25211,
    kAXErrorNoValue = -25212,
    kAXErrorParameterizedAttributeUnsupported = -25213,
    kAXErrorNotEnoughPrecision = -25214,
} AXError;

typedef const struct __attribute__((objc_bridge(id))) __AXValue* AXValueRef;

typedef enum AXValueType : UInt32 {
    kAXValueTypeIllegal NHC_INTRODUCED(10.11) = 0,
    kAXValueTypeCGPoint NHC_INTRODUCED(10.11) = 1,
    kAXValueTypeCGSize NHC_INTRODUCED(10.11) = 2,
    kAXValueTypeCGRect NHC_INTRODUCED(10.11) = 3,
    kAXValueTypeCFRange NHC_INTRODUCED(10.11) = 4,
    kAXValueTypeAXError NHC_INTRODUCED(10.11) = 5,
} AXValueType;

CFTypeID AXValueGetTypeID(void);
AXValueType AXValueGetType(AXValueRef value);
Boolean AXValueGetValue(AXValueRef value, AXValueType theType, void* valuePtr);

Boolean AXIsProcessTrusted(void) NHC_INTRODUCED(10.4);
AXUIElementRef AXUIElementCreateApplication(pid_t pid);
AXError AXUIElementCopyAttributeValue(AXUIElementRef element, CFStringRef attribute,
                                      CFTypeRef _Nullable* _Nonnull value);
CFTypeID AXUIElementGetTypeID(void);
AXError AXUIElementSetMessagingTimeout(AXUIElementRef element, float timeoutInSeconds) NHC_INTRODUCED(10.4);

NHC_ASSUME_NONNULL_END
NHC_EXTERN_C_END
