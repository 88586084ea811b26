#include "calendar/person.h"

#include "calendar/email.h"
#include "calendar/participant_status.h"

#include <string_view>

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

std::size_t personRecordSize(const Participant& participant) {
    // {"name":…,"email":…,"status":"…","me":…}
    constexpr std::size_t kFixed = std::string_view(R"({"name":,"email":,"status":"","me":})").size();
    const auto name = participant.name();
    const auto email = undecodedEmailLength(participant.url());
    return kFixed + (name ? name->size() + 2 : 4) + (email ? *email + 2 : 4) + status(participant.status()).size() +
           (participant.isCurrentUser() ? 4 : 5);
}

}  // namespace nh::calendar
