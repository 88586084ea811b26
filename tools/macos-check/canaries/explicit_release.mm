// Must not compile: a release that ARC does itself.
#import <Foundation/Foundation.h>

void drop(NSString* text) { [text release]; }
