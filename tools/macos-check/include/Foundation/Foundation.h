#pragma once

// Foundation, as far as the macOS backend uses it (see ../check_macros.h).

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CoreGraphics.h>

NHC_ASSUME_NONNULL_BEGIN

typedef long NSInteger;
typedef unsigned long NSUInteger;
// BOOL is bool on Apple silicon, and a signed char on Intel Macs.
#if defined(__arm64__) || defined(__aarch64__)
typedef bool BOOL;
#else
typedef signed char BOOL;
#endif
#define YES __objc_yes
#define NO __objc_no

// The null object pointer.
#define nil nullptr

typedef double NSTimeInterval;

// On 64-bit systems a rectangle of Foundation is the Core Graphics one.
typedef CGRect NSRect;
static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    NSRect rect;
    rect.origin.x = x;
    rect.origin.y = y;
    rect.size.width = w;
    rect.size.height = h;
    return rect;
}
extern const NSRect NSZeroRect;

// Enumerations with a fixed underlying type; in C++ a set of options is a
// plain integer type, so that options combine with |.
#define NHC_ENUM(type, name) \
    enum name : type;        \
    typedef enum name name;  \
    enum name : type
#define NHC_OPTIONS(type, name) \
    typedef type name;          \
    enum : type

@class NSString;

@protocol NSObject
- (BOOL)isKindOfClass:(Class)aClass;
// Reference counting, which ARC does itself and forbids in the code.
- (instancetype)retain;
- (oneway void)release;
- (instancetype)autorelease;
@end

__attribute__((objc_root_class))
@interface NSObject <NSObject>
+ (instancetype)alloc;
- (instancetype)init;
+ (Class)class;
@end

@protocol NSCopying
@end

typedef struct {
    unsigned long state;
    id __unsafe_unretained _Nullable* _Nullable itemsPtr;
    unsigned long* _Nullable mutationsPtr;
    unsigned long extra[5];
} NSFastEnumerationState;

@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(id __unsafe_unretained _Nullable[_Nonnull])buffer
                                    count:(NSUInteger)len;
@end

@interface NSArray<__covariant ObjectType> : NSObject <NSFastEnumeration>
@property(readonly) NSUInteger count;
- (ObjectType)objectAtIndex:(NSUInteger)index;
@end

@interface NSMutableArray<ObjectType> : NSArray <ObjectType>
+ (instancetype)arrayWithCapacity:(NSUInteger)numItems;
- (void)addObject:(ObjectType)anObject;
@end

@interface NSDictionary<__covariant KeyType, __covariant ObjectType> : NSObject <NSFastEnumeration>
// What a dictionary literal is made with.
+ (instancetype)dictionaryWithObjects:(const ObjectType _Nonnull[_Nullable])objects
                              forKeys:(const KeyType<NSCopying> _Nonnull[_Nullable])keys
                                count:(NSUInteger)cnt;
@end

typedef NSUInteger NSStringEncoding;
enum { NSUTF8StringEncoding = 4 };

@interface NSString : NSObject <NSCopying>
- (nullable instancetype)initWithBytes:(const void*)bytes length:(NSUInteger)len encoding:(NSStringEncoding)encoding;
@end

typedef NSString* NSNotificationName;

@interface NSData : NSObject
@property(readonly) const void* bytes;
@property(readonly) NSUInteger length;
@end

@interface NSURL : NSObject
+ (NSURL*)fileURLWithPath:(NSString*)path;
+ (nullable instancetype)URLWithString:(NSString*)URLString;
@property(nullable, readonly, copy) NSString* path;
@property(nullable, readonly, copy) NSString* absoluteString;
@property(nullable, readonly, copy) NSString* scheme;
@end

@interface NSDate : NSObject
+ (instancetype)dateWithTimeIntervalSince1970:(NSTimeInterval)secs;
@property(readonly) NSTimeInterval timeIntervalSince1970;
@end

@interface NSTimeZone : NSObject
// Follows the app's default zone, which is the system's unless set.
+ (NSTimeZone*)localTimeZone;
+ (void)resetSystemTimeZone;
@end

typedef NSString* NSCalendarIdentifier;
extern NSCalendarIdentifier const NSCalendarIdentifierGregorian NHC_INTRODUCED(10.6);

enum { NSDateComponentUndefined = __LONG_MAX__ };

@class NSCalendar;

@interface NSDateComponents : NSObject
@property(nullable, copy) NSCalendar* calendar;
@property(nullable, copy) NSTimeZone* timeZone;
@property NSInteger hour;
@end

@interface NSCalendar : NSObject
- (nullable id)initWithCalendarIdentifier:(NSCalendarIdentifier)ident;
@property(copy) NSTimeZone* timeZone;
- (nullable NSDate*)dateFromComponents:(NSDateComponents*)comps;
@end

@interface NSError : NSObject
@end

@interface NSPredicate : NSObject
@end

@interface NSNotification : NSObject
@end

@interface NSOperationQueue : NSObject
@property(class, readonly, strong) NSOperationQueue* mainQueue;
@end

@interface NSNotificationCenter : NSObject
@property(class, readonly, strong) NSNotificationCenter* defaultCenter;
- (id<NSObject>)addObserverForName:(nullable NSNotificationName)name
                            object:(nullable id)obj
                             queue:(nullable NSOperationQueue*)queue
                        usingBlock:(void (^)(NSNotification* notification))block;
@end

@interface NSPort : NSObject
+ (NSPort*)port;
@end

@interface NSMachPort : NSPort
@end

typedef NSString* NSRunLoopMode;
extern NSRunLoopMode const NSDefaultRunLoopMode;

@interface NSRunLoop : NSObject
@property(class, readonly, strong) NSRunLoop* mainRunLoop;
- (void)addPort:(NSPort*)aPort forMode:(NSRunLoopMode)mode;
- (void)run;
@end

@interface NSTimer : NSObject
+ (NSTimer*)scheduledTimerWithTimeInterval:(NSTimeInterval)interval
                                   repeats:(BOOL)repeats
                                     block:(void (^)(NSTimer* timer))block NHC_INTRODUCED(10.12);
- (void)invalidate;
@end

typedef struct {
    NSInteger majorVersion;
    NSInteger minorVersion;
    NSInteger patchVersion;
} NSOperatingSystemVersion;

NHC_OPTIONS(uint64_t, NSActivityOptions){
    NSActivityIdleDisplaySleepDisabled = (1ULL << 40),
    NSActivityIdleSystemSleepDisabled = (1ULL << 20),
    NSActivitySuddenTerminationDisabled = (1ULL << 14),
    NSActivityAutomaticTerminationDisabled = (1ULL << 15),
    NSActivityUserInitiated = (0x00FFFFFFULL | NSActivityIdleSystemSleepDisabled),
    NSActivityUserInitiatedAllowingIdleSystemSleep = (NSActivityUserInitiated & ~NSActivityIdleSystemSleepDisabled),
    NSActivityBackground = 0x000000FFULL,
    NSActivityLatencyCritical = 0xFF00000000ULL,
};

@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
@property(readonly) NSOperatingSystemVersion operatingSystemVersion NHC_INTRODUCED(10.10);
- (id<NSObject>)beginActivityWithOptions:(NSActivityOptions)options reason:(NSString*)reason NHC_INTRODUCED(10.9);
- (void)endActivity:(id<NSObject>)activity NHC_INTRODUCED(10.9);
@end

@interface NSFileManager : NSObject
@property(class, readonly, strong) NSFileManager* defaultManager;
- (BOOL)fileExistsAtPath:(NSString*)path;
@end

@interface NSBundle : NSObject
- (nullable instancetype)initWithURL:(NSURL*)url NHC_INTRODUCED(10.6);
@property(nullable, readonly, copy) NSString* bundleIdentifier;
- (nullable id)objectForInfoDictionaryKey:(NSString*)key;
@end

NHC_ASSUME_NONNULL_END
