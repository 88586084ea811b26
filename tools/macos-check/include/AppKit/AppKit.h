#pragma once

// AppKit, as far as the macOS backend uses it (see ../check_macros.h).

#import <Foundation/Foundation.h>

NHC_ASSUME_NONNULL_BEGIN

typedef NHC_ENUM(NSInteger, NSApplicationActivationPolicy){
    NSApplicationActivationPolicyRegular = 0,
    NSApplicationActivationPolicyAccessory = 1,
    NSApplicationActivationPolicyProhibited = 2,
};

@interface NSResponder : NSObject
@end

@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication* sharedApplication;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy NHC_INTRODUCED(10.6);
@end

typedef NHC_ENUM(NSUInteger, NSCompositingOperation){
    NSCompositingOperationClear = 0,
    NSCompositingOperationCopy = 1,
    NSCompositingOperationSourceOver = 2,
};

@interface NSImage : NSObject
- (nullable instancetype)initWithContentsOfFile:(NSString*)fileName;
- (void)drawInRect:(NSRect)rect NHC_INTRODUCED(10.9);
- (void)drawInRect:(NSRect)rect
          fromRect:(NSRect)fromRect
         operation:(NSCompositingOperation)op
          fraction:(CGFloat)delta NHC_INTRODUCED(10.0);
@end

@interface NSColorSpace : NSObject
@property(class, readonly, strong) NSColorSpace* sRGBColorSpace NHC_INTRODUCED(10.5);
@end

@interface NSImageRep : NSObject
@property NSInteger pixelsWide;
@property NSInteger pixelsHigh;
@end

typedef NSString* NSColorSpaceName;
extern NSColorSpaceName const NSDeviceRGBColorSpace;

typedef NHC_ENUM(NSUInteger, NSBitmapImageFileType){
    NSBitmapImageFileTypeTIFF = 0, NSBitmapImageFileTypeBMP = 1,  NSBitmapImageFileTypeGIF = 2,
    NSBitmapImageFileTypeJPEG = 3, NSBitmapImageFileTypePNG = 4, NSBitmapImageFileTypeJPEG2000 = 5,
};

typedef NSString* NSBitmapImageRepPropertyKey;

@interface NSBitmapImageRep : NSImageRep
- (nullable instancetype)initWithBitmapDataPlanes:(unsigned char* _Nullable* _Nullable)planes
                                       pixelsWide:(NSInteger)width
                                       pixelsHigh:(NSInteger)height
                                    bitsPerSample:(NSInteger)bps
                                  samplesPerPixel:(NSInteger)spp
                                         hasAlpha:(BOOL)alpha
                                         isPlanar:(BOOL)isPlanar
                                   colorSpaceName:(NSColorSpaceName)colorSpaceName
                                      bytesPerRow:(NSInteger)rBytes
                                     bitsPerPixel:(NSInteger)pBits;
- (nullable NSData*)representationUsingType:(NSBitmapImageFileType)storageType
                                 properties:(NSDictionary<NSBitmapImageRepPropertyKey, id>*)properties;
@property(nullable, readonly) unsigned char* bitmapData;
@property(readonly) NSInteger bytesPerRow;
- (nullable NSBitmapImageRep*)bitmapImageRepByRetaggingWithColorSpace:(NSColorSpace*)newSpace NHC_INTRODUCED(10.6);
@end

@interface NSGraphicsContext : NSObject
+ (nullable NSGraphicsContext*)graphicsContextWithBitmapImageRep:(NSBitmapImageRep*)bitmapRep;
@property(class, nullable, strong) NSGraphicsContext* currentContext;
+ (void)saveGraphicsState;
+ (void)restoreGraphicsState;
@end

@interface NSRunningApplication : NSObject
@property(nullable, readonly, copy) NSString* bundleIdentifier;
@property(nullable, readonly, copy) NSString* localizedName;
@property(readonly) NSApplicationActivationPolicy activationPolicy NHC_INTRODUCED(10.6);
@property(readonly) pid_t processIdentifier;
@end

typedef NHC_OPTIONS(NSUInteger, NSWorkspaceIconCreationOptions){
    NSExcludeQuickDrawElementsIconCreationOption = 1 << 1,
    NSExclude10_4ElementsIconCreationOption = 1 << 2,
};

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;
- (nullable NSURL*)URLForApplicationWithBundleIdentifier:(NSString*)bundleIdentifier NHC_INTRODUCED(10.6);
- (nullable NSURL*)URLForApplicationToOpenURL:(NSURL*)url NHC_INTRODUCED(10.6);
- (NSImage*)iconForFile:(NSString*)fullPath;
@property(readonly, copy) NSArray<NSRunningApplication*>* runningApplications NHC_INTRODUCED(10.6);
- (BOOL)setIcon:(nullable NSImage*)image
        forFile:(NSString*)fullPath
        options:(NSWorkspaceIconCreationOptions)options;
@end

NHC_ASSUME_NONNULL_END
