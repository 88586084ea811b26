#include "calendar/person.h"

#include "calendar/email.h"
#include "calendar/participant_status.h"

namespace nh::calendar {

json::object person(const Participant& participant, json::storage_ptr storage) {
    json::object record(std::move(storage));
    record.reserve(4);
    if (auto name = participant.name())
        record.emplace("name", *name);
    else
        record.emplace("name", nullptr);
    if (auto address = email(participant.url()))
        record.emplace("email", *address);
    else
        record.emplace("email", nullptr);
    record.emplace("status", status(participant.status()));
    record.emplace("me", participant.isCurrentUser());
    return record;
}

}  // namespace nh::calendar
