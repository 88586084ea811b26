// Must not compile: a macOS 14 call without an availability check, in a
// product that runs from macOS 12.0.
#import <EventKit/EventKit.h>

void requestFullAccess(EKEventStore* store) {
    [store requestFullAccessToEventsWithCompletion:^(BOOL, NSError*) {
    }];
}
