#pragma once

#include "platform/event_store.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nh::calendar {

// The events between `from` and `to`, in the store's order. `ids` none: every
// event calendar; otherwise only the calendars whose identifier it lists (in
// the store's order, each once). When no calendar is left the store is not
// asked. No access check: the caller makes it.
std::vector<std::unique_ptr<const Event>> events(EventStore& store, Date from, Date to,
                                                 const std::optional<std::vector<std::string>>& ids);

}  // namespace nh::calendar
