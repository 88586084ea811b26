#include "platform/sim/calendar/settings.h"

#include "base/json_number.h"

#include <algorithm>
#include <array>
#include <utility>

namespace nh::sim {
namespace {

constexpr std::array<std::pair<std::string_view, AuthorizationStatus>, 5> kNames{{
    {"notDetermined", AuthorizationStatus::notDetermined},
    {"restricted", AuthorizationStatus::restricted},
    {"denied", AuthorizationStatus::denied},
    {"fullAccess", AuthorizationStatus::fullAccess},
    {"writeOnly", AuthorizationStatus::writeOnly},
}};

std::optional<AuthorizationStatus> status(const json::value* v) {
    if (!v) return std::nullopt;
    if (v->is_string()) {
        for (const auto& [name, value] : kNames)
            if (v->get_string() == name) return value;
        return std::nullopt;
    }
    if (auto n = wholeNumber(*v)) return static_cast<AuthorizationStatus>(*n);
    return std::nullopt;
}

CalendarSettings permissionSettings(const json::object& system, std::string_view key) {
    CalendarSettings settings;
    const json::value* calendar = system.if_contains(key);
    if (!calendar || !calendar->is_object()) return settings;
    const json::object& c = calendar->get_object();
    if (auto s = status(c.if_contains("authorization"))) settings.authorization = *s;
    if (const json::value* onRequest = c.if_contains("onRequest"); onRequest && onRequest->is_object()) {
        const json::object& r = onRequest->get_object();
        if (auto s = status(r.if_contains("becomes"))) settings.becomes = *s;
        if (const json::value* after = r.if_contains("afterMs")) {
            // At most a day: the simulated user does answer.
            constexpr std::int64_t kMaxMs = 24 * 3600 * 1000;
            if (auto ms = wholeNumber(*after); ms && *ms > 0)
                settings.answerAfter = std::chrono::milliseconds(std::min(*ms, kMaxMs));
        }
    }
    if (const json::value* query = c.if_contains("queryMs")) {
        constexpr std::int64_t kMaxQueryMs = 60 * 1000;
        if (auto ms = wholeNumber(*query); ms && *ms > 0)
            settings.queryTime = std::chrono::milliseconds(std::min(*ms, kMaxQueryMs));
    }
    if (const json::value* me = c.if_contains("me"); me && me->is_array()) {
        for (const json::value& address : me->get_array())
            if (address.is_string()) settings.me.emplace_back(address.get_string());
    }
    return settings;
}

void setPermission(json::object& system, std::string_view key, AuthorizationStatus status) {
    json::value& calendar = system[key];
    if (!calendar.is_object()) calendar = json::object();
    json::value value = static_cast<std::int64_t>(status);
    for (const auto& [name, named] : kNames)
        if (named == status) value = name;
    calendar.get_object()["authorization"] = std::move(value);
}

}  // namespace

CalendarSettings calendarSettings(const json::object& system) { return permissionSettings(system, "calendar"); }

CalendarSettings remindersSettings(const json::object& system) {
    CalendarSettings settings = permissionSettings(system, "reminders");
    settings.me.clear();
    settings.queryTime = {};
    return settings;
}

void setAuthorization(json::object& system, AuthorizationStatus status) { setPermission(system, "calendar", status); }

void setRemindersAuthorization(json::object& system, AuthorizationStatus status) {
    setPermission(system, "reminders", status);
}

}  // namespace nh::sim
