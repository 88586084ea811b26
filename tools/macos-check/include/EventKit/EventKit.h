#pragma once

// EventKit, as far as the macOS backend uses it (see ../check_macros.h).

#import <Foundation/Foundation.h>
#include <CoreGraphics/CoreGraphics.h>

NHC_ASSUME_NONNULL_BEGIN

typedef NHC_ENUM(NSUInteger, EKEntityType){
    EKEntityTypeEvent = 0,
    EKEntityTypeReminder = 1,
};

typedef NHC_ENUM(NSInteger, EKAuthorizationStatus){
    EKAuthorizationStatusNotDetermined = 0,
    EKAuthorizationStatusRestricted = 1,
    EKAuthorizationStatusDenied = 2,
    EKAuthorizationStatusFullAccess NHC_INTRODUCED(14.0) = 3,
    EKAuthorizationStatusWriteOnly NHC_INTRODUCED(14.0) = 4,
    EKAuthorizationStatusAuthorized NHC_DEPRECATED(10.9, 14.0) = 3,
};

typedef NHC_ENUM(NSInteger, EKParticipantStatus){
    EKParticipantStatusUnknown = 0,   EKParticipantStatusPending = 1,   EKParticipantStatusAccepted = 2,
    EKParticipantStatusDeclined = 3,  EKParticipantStatusTentative = 4, EKParticipantStatusDelegated = 5,
    EKParticipantStatusCompleted = 6, EKParticipantStatusInProcess = 7,
};

typedef NHC_ENUM(NSInteger, EKParticipantRole){
    EKParticipantRoleUnknown = 0, EKParticipantRoleRequired = 1,       EKParticipantRoleOptional = 2,
    EKParticipantRoleChair = 3,   EKParticipantRoleNonParticipant = 4,
};

typedef NHC_ENUM(NSInteger, EKParticipantType){
    EKParticipantTypeUnknown = 0,  EKParticipantTypePerson = 1, EKParticipantTypeRoom = 2,
    EKParticipantTypeResource = 3, EKParticipantTypeGroup = 4,
};

typedef NHC_ENUM(NSInteger, EKEventStatus){
    EKEventStatusNone = 0,
    EKEventStatusConfirmed = 1,
    EKEventStatusTentative = 2,
    EKEventStatusCanceled = 3,
};

typedef NHC_ENUM(NSInteger, EKEventAvailability){
    EKEventAvailabilityNotSupported = -1, EKEventAvailabilityBusy = 0,        EKEventAvailabilityFree = 1,
    EKEventAvailabilityTentative = 2,     EKEventAvailabilityUnavailable = 3,
};

typedef void (^EKEventStoreRequestAccessCompletionHandler)(BOOL granted, NSError* _Nullable error);

extern NSNotificationName const EKEventStoreChangedNotification;

@interface EKObject : NSObject
@end

@interface EKSource : EKObject
@property(readonly) NSString* title;
@end

@interface EKCalendar : EKObject
@property(readonly) NSString* calendarIdentifier;
@property(copy) NSString* title;
@property(null_unspecified, strong) EKSource* source;
@property(null_unspecified) CGColorRef CGColor;
@end

@interface EKParticipant : EKObject
@property(readonly) NSURL* URL;
@property(nullable, readonly) NSString* name;
@property(readonly) EKParticipantStatus participantStatus;
@property(readonly) EKParticipantRole participantRole;
@property(readonly) EKParticipantType participantType;
@property(readonly, getter=isCurrentUser) BOOL currentUser NHC_INTRODUCED(10.9);
@end

@interface EKCalendarItem : EKObject
@property(null_unspecified, strong) EKCalendar* calendar;
@property(null_resettable, copy) NSString* title;
@property(nullable, copy) NSString* location;
@property(nullable, copy) NSString* notes;
@property(nullable, copy) NSURL* URL;
@property(nullable, readonly) NSArray<EKParticipant*>* attendees;
@property(null_unspecified, readonly) NSString* calendarItemExternalIdentifier;
@property(readonly) NSString* calendarItemIdentifier NHC_INTRODUCED(10.8);
@property(readonly) BOOL hasRecurrenceRules NHC_INTRODUCED(10.8);
@end

@interface EKEvent : EKCalendarItem
@property(null_unspecified, readonly) NSString* eventIdentifier;
@property(getter=isAllDay) BOOL allDay;
@property(null_unspecified, copy) NSDate* startDate;
@property(null_unspecified, copy) NSDate* endDate;
@property(nullable, readonly) EKParticipant* organizer;
@property(readonly) EKEventStatus status;
@property EKEventAvailability availability;
@end

@interface EKReminder : EKCalendarItem
@property(nullable, copy) NSDateComponents* dueDateComponents;
@property(getter=isCompleted) BOOL completed;
@property(nullable, copy) NSDate* completionDate;
@property NSUInteger priority;
@end

@interface EKEventStore : NSObject
+ (EKAuthorizationStatus)authorizationStatusForEntityType:(EKEntityType)entityType NHC_INTRODUCED(10.9);
- (void)requestFullAccessToEventsWithCompletion:(EKEventStoreRequestAccessCompletionHandler)completion
    NHC_INTRODUCED(14.0);
- (void)requestAccessToEntityType:(EKEntityType)entityType
                       completion:(EKEventStoreRequestAccessCompletionHandler)completion
    NHC_DEPRECATED(10.9, 14.0);
- (void)reset;
- (NSArray<EKCalendar*>*)calendarsForEntityType:(EKEntityType)entityType;
- (NSPredicate*)predicateForEventsWithStartDate:(NSDate*)startDate
                                        endDate:(NSDate*)endDate
                                      calendars:(nullable NSArray<EKCalendar*>*)calendars;
- (NSArray<EKEvent*>*)eventsMatchingPredicate:(NSPredicate*)predicate;
- (void)requestFullAccessToRemindersWithCompletion:(EKEventStoreRequestAccessCompletionHandler)completion
    NHC_INTRODUCED(14.0);
- (NSPredicate*)predicateForRemindersInCalendars:(nullable NSArray<EKCalendar*>*)calendars NHC_INTRODUCED(10.8);
- (NSPredicate*)predicateForIncompleteRemindersWithDueDateStarting:(nullable NSDate*)startDate
                                                            ending:(nullable NSDate*)endDate
                                                         calendars:(nullable NSArray<EKCalendar*>*)calendars
    NHC_INTRODUCED(10.8);
- (NSPredicate*)predicateForCompletedRemindersWithCompletionDateStarting:(nullable NSDate*)startDate
                                                                  ending:(nullable NSDate*)endDate
                                                               calendars:(nullable NSArray<EKCalendar*>*)calendars
    NHC_INTRODUCED(10.8);
// Completes on a queue of the store's choosing, never the main one.
- (id)fetchRemindersMatchingPredicate:(NSPredicate*)predicate
                           completion:(void (^)(NSArray<EKReminder*>* _Nullable reminders))completion
    NHC_INTRODUCED(10.8);
@end

NHC_ASSUME_NONNULL_END
