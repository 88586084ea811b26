#pragma once

#include "platform/sim/sim_event.h"

#include <libical/ical.h>

#include <span>

namespace nh::sim {

// The fields of a VEVENT: UID, SUMMARY, LOCATION, URL, DESCRIPTION, ORGANIZER
// and the ATTENDEEs in file order (name CN, URL the value as written, status
// from PARTSTAT). A participant is the current user when its address, its
// "mailto:" address or its EMAIL parameter equals one of `me`, ignoring case.
// Texts that are not UTF-8 have the bad bytes replaced.
std::shared_ptr<const SimEventFields> icsEventFields(icalcomponent* vevent, std::string identifier,
                                                     std::shared_ptr<const Calendar> calendar, bool allDay,
                                                     std::span<const std::string> me);

// The participant status of a PARTSTAT value; unknown when absent or other.
ParticipantStatus participantStatus(icalparameter_partstat partstat);

}  // namespace nh::sim
