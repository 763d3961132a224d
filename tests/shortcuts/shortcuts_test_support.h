#pragma once

// Shared pieces of the shortcut tests: a user defaults store on a temporary file that counts the
// writes per key, a reporter that keeps what it was told, and fakes of the hot-key coordinator and
// the local key monitor.
#include "core/shortcut_binding.h"
#include "platform/user_defaults.h"
#include "shortcuts/hot_key_registering.h"
#include "shortcuts/hot_key_suspending.h"
#include "shortcuts/local_key_event_monitoring.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_decode_reporting.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

inline void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}
inline void PrintTo(const QStringList& value, std::ostream* out)
{
    *out << '[' << value.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace vl::core {
inline void PrintTo(const ShortcutBinding& b, std::ostream* out)
{
    *out << "{" << b.keyCode << ", 0x" << std::hex << b.modifiers << std::dec << ", " << b.displayName.toStdString()
         << "}";
}
} // namespace vl::core

namespace vl::shortcuts {
inline void PrintTo(const ShortcutOwner& owner, std::ostream* out)
{
    *out << owner.id().toStdString();
}
} // namespace vl::shortcuts

namespace vl::test {

class TemporaryDefaults {
public:
    TemporaryDefaults();

    vl::platform::UserDefaults& operator*() { return *m_defaults; }
    vl::platform::UserDefaults* operator->() { return m_defaults.get(); }
    int writes(const QString& key) const { return m_writes.value(key); }
    void resetWrites() { m_writes.clear(); }
    // Stores JSON text as a data value under the key.
    void storeJson(const QString& key, const char* json);
    // The JSON object stored under the key (a data value), parsed.
    QJsonObject storedObject(const QString& key) const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<vl::platform::UserDefaults> m_defaults;
    QMap<QString, int> m_writes;
};

class RecordingReporter final : public vl::shortcuts::ShortcutDecodeReporting {
public:
    void report(vl::shortcuts::ShortcutDecodeStage stage, vl::shortcuts::ShortcutDecodeCategory category) override
    {
        reports.emplace_back(stage, category);
    }
    std::vector<std::pair<vl::shortcuts::ShortcutDecodeStage, vl::shortcuts::ShortcutDecodeCategory>> reports;
};

class FakeHotKeys final : public vl::shortcuts::HotKeySuspending, public vl::shortcuts::HotKeyRegistering {
public:
    bool isSuspendedForRecording() const override { return suspended; }
    void suspendForRecording() override
    {
        suspended = true;
        ++suspendCount;
    }
    void resumeAfterRecording() override
    {
        suspended = false;
        ++resumeCount;
    }
    bool registerShortcut(const QString& name, const vl::core::ShortcutBinding& binding,
                          std::function<void()> handler) override
    {
        registrations[name] = {binding, std::move(handler)};
        return accepts;
    }

    bool suspended = false;
    int suspendCount = 0;
    int resumeCount = 0;
    bool accepts = true;
    std::map<QString, std::pair<vl::core::ShortcutBinding, std::function<void()>>> registrations;
};

class FakeKeyMonitor final : public vl::shortcuts::LocalKeyEventMonitoring {
public:
    std::optional<Token> addMonitor(Handler handler) override
    {
        if (refuses)
            return std::nullopt;
        const Token token = next++;
        handlers[token] = std::move(handler);
        return token;
    }
    void removeMonitor(Token token) override { handlers.erase(token); }

    // Delivers to every handler; true when one swallowed the event.
    bool send(const vl::shortcuts::RecorderKeyEvent& event)
    {
        auto copy = handlers;
        for (auto& [token, handler] : copy) {
            if (handler(event))
                return true;
        }
        return false;
    }

    std::map<Token, Handler> handlers;
    Token next = 1;
    bool refuses = false;
};

vl::core::ShortcutBinding binding(quint32 keyCode, quint32 modifiers, const char* displayName);

} // namespace vl::test
