#pragma once

#include "platform/accessibility.h"
#include "platform/workspace.h"

#include <chrono>
#include <string>
#include <vector>

namespace nh::apps {

// How long the helper waits at most for one answer of another application
// over Accessibility. A responsive application answers within milliseconds,
// even while busy, since its main thread takes the query between two events;
// one that has not answered in a quarter of a second is hung or about to be.
inline constexpr std::chrono::milliseconds kAxMessagingTimeout{250};

// How long one request waits at most for all the applications it asks,
// together. The helper asks on its main thread, so this is also the longest
// that a request holds up the replies to other requests and the microphone's
// ticks, however many applications it names and however many windows they
// have.
inline constexpr std::chrono::milliseconds kWindowTitlesDeadline{500};

// The non-empty titles of the windows of the running applications whose
// bundle identifier (the empty string for none) is one of `bundleIds`, in
// running-application order and each application's window order; the helper's
// own process is never asked. Empty without the Accessibility permission;
// every failing query shrinks the list.
//
// The applications' answers are waited for at most kWindowTitlesDeadline in
// all (the time the queries took, as the platform reports it). Each matching
// application in turn gets its share of what is left: the larger of an even
// split among the applications not yet asked and one answer's
// kAxMessagingTimeout (no more than is left). Each of its elements is asked
// with what is left of its share, at most kAxMessagingTimeout. An application
// whose query does not complete (it did not answer in time), or whose share
// runs out before its last window is asked, counts as having no titles and is
// not asked again; one whose turn comes with less than a millisecond left is
// not asked at all, and has no titles either.
std::vector<std::string> windowTitles(Workspace& workspace, Accessibility& accessibility,
                                      const std::vector<std::string>& bundleIds);

}  // namespace nh::apps
