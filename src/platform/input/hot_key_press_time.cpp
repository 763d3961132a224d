#include "platform/input/hot_key_press_time.h"

#include "support/main_thread.h"

namespace vl::platform {

namespace {

struct Latest {
    quint32 serverTime = 0;
    HotKeyPressTime::Instant deliveredAt;
};

std::optional<Latest>& latest()
{
    static std::optional<Latest> value;
    return value;
}

} // namespace

void HotKeyPressTime::note(quint32 serverTime, Instant deliveredAt)
{
    support::assertMainThread();
    latest() = Latest{serverTime, deliveredAt};
}

std::optional<quint32> HotKeyPressTime::recent(Instant now)
{
    support::assertMainThread();
    const auto& value = latest();
    // Time 0 is X11's CurrentTime: no time at all.
    if (!value || value->serverTime == 0 || now < value->deliveredAt || now - value->deliveredAt > freshness)
        return std::nullopt;
    return value->serverTime;
}

void HotKeyPressTime::reset()
{
    support::assertMainThread();
    latest().reset();
}

} // namespace vl::platform
