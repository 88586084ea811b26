#include "calendar/participant_status.h"

namespace nh::calendar {

std::string_view status(ParticipantStatus status) {
    switch (status) {
    case ParticipantStatus::pending:
        return "pending";
    case ParticipantStatus::accepted:
        return "accepted";
    case ParticipantStatus::declined:
        return "declined";
    case ParticipantStatus::tentative:
        return "tentative";
    default:
        return "unknown";
    }
}

}  // namespace nh::calendar
