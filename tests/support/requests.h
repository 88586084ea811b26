#pragma once

// Requests handled in process by a helper on fakes (link the fakes library).

#include "fakes/fake_platform.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace nh::test {

// Handles one request on `fakes`: everything written for it, in order.
inline std::vector<json::object> messagesFor(FakeHelper& fakes, const json::object& request) {
    fakes.sent.clear();
    handle(fakes.helper, request);
    return fakes.sent;
}

inline std::vector<json::object> messagesFor(FakeHelper& fakes, std::string_view line) {
    return messagesFor(fakes, json::parse(line).as_object());
}

// The one message written for a request; fails the test when there is not
// exactly one.
inline json::object replyTo(FakeHelper& fakes, const json::object& request) {
    auto messages = messagesFor(fakes, request);
    EXPECT_EQ(messages.size(), 1u) << json::serialize(request);
    return messages.empty() ? json::object{} : std::move(messages.front());
}

inline json::object replyTo(FakeHelper& fakes, std::string_view line) {
    return replyTo(fakes, json::parse(line).as_object());
}

}  // namespace nh::test
