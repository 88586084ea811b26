// Must not compile: a platform string used as a Core Foundation one without
// a bridged cast.
#import <Foundation/Foundation.h>

CFIndex length(NSString* text) {
    CFStringRef string = text;
    return CFStringGetLength(string);
}
