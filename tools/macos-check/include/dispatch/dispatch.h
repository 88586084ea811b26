#pragma once

// Grand Central Dispatch, as far as the macOS backend uses it (see
// ../check_macros.h). The queue is an opaque object here.

#include "../check_macros.h"

NHC_EXTERN_C_BEGIN
NHC_ASSUME_NONNULL_BEGIN

typedef struct dispatch_queue_s* dispatch_queue_t;
typedef void (*dispatch_function_t)(void* _Nullable context);

// The serial queue of the main thread.
dispatch_queue_t dispatch_get_main_queue(void);
// Submits `work`, to be called with `context`, and returns at once.
void dispatch_async_f(dispatch_queue_t queue, void* _Nullable context, dispatch_function_t work);

typedef struct dispatch_queue_attr_s* dispatch_queue_attr_t;
// The attribute of a queue that runs one block at a time, in order.
#define DISPATCH_QUEUE_SERIAL NULL
// A new queue; `label` names it in debuggers and crash reports.
dispatch_queue_t dispatch_queue_create(const char* _Nullable label, dispatch_queue_attr_t _Nullable attr)
    NHC_INTRODUCED(10.6);

#if __BLOCKS__
typedef void (^dispatch_block_t)(void);
// Submits `block` and returns at once.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) NHC_INTRODUCED(10.6);
#endif

NHC_ASSUME_NONNULL_END
NHC_EXTERN_C_END
