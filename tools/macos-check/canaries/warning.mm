// Must not compile: every warning is an error (here an unused variable).
#import <Foundation/Foundation.h>

void unused() { NSUInteger count = 0; }
