#pragma once

// Core Graphics, as far as the macOS backend uses it (see ../check_macros.h).

#include <CoreFoundation/CoreFoundation.h>

NHC_EXTERN_C_BEGIN
NHC_ASSUME_NONNULL_BEGIN

// A double on 64-bit systems.
typedef double CGFloat;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};
typedef struct CGPoint CGPoint;

struct CGSize {
    CGFloat width;
    CGFloat height;
};
typedef struct CGSize CGSize;

struct CGRect {
    CGPoint origin;
    CGSize size;
};
typedef struct CGRect CGRect;

typedef struct __attribute__((objc_bridge(id))) CGColor* CGColorRef;
typedef struct __attribute__((objc_bridge(id))) CGColorSpace* CGColorSpaceRef;

typedef enum CGColorRenderingIntent : int32_t {
    kCGRenderingIntentDefault = 0,
    kCGRenderingIntentAbsoluteColorimetric = 1,
    kCGRenderingIntentRelativeColorimetric = 2,
    kCGRenderingIntentPerceptual = 3,
    kCGRenderingIntentSaturation = 4,
} CGColorRenderingIntent;

extern const CFStringRef kCGColorSpaceSRGB NHC_INTRODUCED(10.5);

CGColorSpaceRef _Nullable CGColorSpaceCreateWithName(CFStringRef name) NHC_INTRODUCED(10.2);
void CGColorSpaceRelease(CGColorSpaceRef _Nullable space);

CGColorRef _Nullable CGColorCreateCopyByMatchingToColorSpace(CGColorSpaceRef _Nullable space,
                                                             CGColorRenderingIntent intent,
                                                             CGColorRef _Nullable color,
                                                             CFDictionaryRef _Nullable options)
    NHC_INTRODUCED(10.11);
CGColorRef _Nullable CGColorRetain(CGColorRef _Nullable color);
void CGColorRelease(CGColorRef _Nullable color);
size_t CGColorGetNumberOfComponents(CGColorRef _Nullable color);
const CGFloat* _Nullable CGColorGetComponents(CGColorRef _Nullable color);

NHC_ASSUME_NONNULL_END
NHC_EXTERN_C_END
