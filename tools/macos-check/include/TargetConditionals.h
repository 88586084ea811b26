#pragma once

// Darwin's <TargetConditionals.h>, as far as the headers the check parses use
// it (GoogleTest's, for the tests): which Apple platform is the target. Always
// macOS here.

#define TARGET_OS_MAC 1
#define TARGET_OS_OSX 1
#define TARGET_OS_IPHONE 0
#define TARGET_OS_IOS 0
#define TARGET_OS_TV 0
#define TARGET_OS_WATCH 0
#define TARGET_OS_SIMULATOR 0
