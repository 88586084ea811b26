#include "platform/sim/calendar/event_store.h"

namespace nh::sim {

AuthorizationStatus SimEventStore::reminderAuthorizationStatus() { return AuthorizationStatus::denied; }

void SimEventStore::requestFullAccessToReminders(AccessCompletion completion) { completion(false); }

void SimEventStore::requestAccessToReminders(AccessCompletion completion) { completion(false); }

std::vector<std::shared_ptr<const Calendar>> SimEventStore::reminderLists() { return {}; }

void SimEventStore::fetchReminders(const ReminderQuery&, std::span<const Calendar* const>,
                                   RemindersCompletion completion) {
    completion({});
}

}  // namespace nh::sim
