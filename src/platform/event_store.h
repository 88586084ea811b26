#pragma once

#include <functional>

namespace nh {

// The calendar database.
class EventStore {
public:
    virtual ~EventStore() = default;

    // Registers `onChange`, called on the main thread once for every change
    // notification of this store, for the life of the process.
    virtual void observeChanges(std::function<void()> onChange) = 0;
};

}  // namespace nh
