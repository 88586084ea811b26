#include "calendar/person.h"

#include "calendar/email.h"
#include "calendar/participant_status.h"

namespace nh::calendar {

void writePerson(JsonWriter& out, const Participant& participant) {
    out.beginObject();
    out.key("name");
    out.stringOrNull(participant.name());
    out.key("email");
    thread_local std::string scratch;  // for the rare address that needs decoding
    out.stringOrNull(emailView(participant.url(), scratch));
    out.key("status");
    out.string(status(participant.status()));
    out.key("me");
    out.boolean(participant.isCurrentUser());
    out.endObject();
}

}  // namespace nh::calendar
