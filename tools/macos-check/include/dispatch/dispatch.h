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

NHC_ASSUME_NONNULL_END
NHC_EXTERN_C_END
