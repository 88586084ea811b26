// Must not compile: a selector that no declared interface has.
#import <AppKit/AppKit.h>

NSURL* applicationURL(NSString* identifier) {
    return [[NSWorkspace sharedWorkspace] URLForApplicationWithBundleIdentifer:identifier];
}
