#pragma once

// Macros shared by the declarations of this folder. The declarations were
// written for the macOS compile check from Apple's public API documentation:
// only the interfaces that src/platform/macos uses, with their documented
// types, values, nullability and availability. They are not Apple's headers.

// Availability on macOS, as the documentation gives it.
#define NHC_INTRODUCED(version) __attribute__((availability(macos, introduced = version)))
#define NHC_DEPRECATED(introducedIn, deprecatedIn) \
    __attribute__((availability(macos, introduced = introducedIn, deprecated = deprecatedIn)))

#define NHC_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define NHC_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")

#ifdef __cplusplus
#define NHC_EXTERN_C_BEGIN extern "C" {
#define NHC_EXTERN_C_END }
#else
#define NHC_EXTERN_C_BEGIN
#define NHC_EXTERN_C_END
#endif
