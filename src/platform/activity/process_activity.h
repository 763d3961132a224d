#pragma once

// What keeps the computer awake while the program does something the user asked for (a screen
// recording): begin() hands out a token; the activity lasts as long as the token does.
#include <QString>

#include <memory>

namespace vl::platform {

class ProcessActivity {
public:
    virtual ~ProcessActivity() = default;
};

class ProcessActivities {
public:
    virtual ~ProcessActivities() = default;
    // Never blocks and never throws; a desktop that cannot be asked gives a token that holds nothing.
    virtual std::shared_ptr<ProcessActivity> begin(const QString& reason) = 0;
};

class InertProcessActivities final : public ProcessActivities {
public:
    std::shared_ptr<ProcessActivity> begin(const QString&) override { return std::make_shared<ProcessActivity>(); }
};

} // namespace vl::platform
