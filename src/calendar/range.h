#pragma once

#include "platform/date.h"
#include "platform/event_store.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace nh::calendar {

// A query answers at most this many events, over the whole of its range.
inline constexpr std::size_t kMaxEventsPerQuery = 100000;

// The events of `calendars` (not empty) between `from` and `to`, however long
// the range. The platform's store searches at most kMaxSearchRange at a time,
// so the range is cut into consecutive windows of that length, the store is
// asked for each in turn, and the records come window by window, each
// window's in the store's order. An event that overlaps the edge between two
// windows is returned by both searches and kept once: a record is left out
// when an earlier window gave one with the same identifier and the same
// start. Nothing else is merged: occurrences that share an identifier but not
// a start all stay, and so do records of one window alike in every way. At
// most `limit` records: once that many are found the later windows are not
// asked, and the records past it left out. `to` before `from`: one search of
// the range as given (the store has nothing for it). With `recordsPassed`,
// the later windows are not asked either once the records found take more
// than `maxRecordBytes` as writeEventRecords writes them (counted at least,
// eventRecordLeastSize): `*recordsPassed` is set, and what is returned is the
// start of the answer, which passes the bound.
std::vector<std::unique_ptr<const Event>> eventsInRange(EventStore& store, Date from, Date to,
                                                        std::span<const Calendar* const> calendars,
                                                        std::size_t limit = kMaxEventsPerQuery,
                                                        std::size_t maxRecordBytes = 0, bool* recordsPassed = nullptr);

}  // namespace nh::calendar
