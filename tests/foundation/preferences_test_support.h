#pragma once

// Shared pieces of the preference tests: the fixture catalogue with a Shortcut Coach tab (the
// product registers one under "keyboardShortcutter"; the shared fixture does not), and a user
// defaults store on a file in a temporary folder that counts every write per key.
#include "core/capability.h"
#include "core/quick_search_tab.h"
#include "platform/user_defaults.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/qt_printers.h"

namespace vl::test {

// Forgets any earlier registration and registers the fixture catalogue plus the coach tab.
void registerPreferencesCatalog();

// A user defaults domain on a file of its own; `writes` counts keyAssigned per key.
class TemporaryDefaults {
public:
    TemporaryDefaults();

    vl::platform::UserDefaults& operator*() { return *m_defaults; }
    vl::platform::UserDefaults* operator->() { return m_defaults.get(); }
    int writes(const QString& key) const { return m_writes.value(key); }
    int totalWrites() const;
    void resetWrites() { m_writes.clear(); }
    // A second store on the same file, as the next launch would open it.
    std::unique_ptr<vl::platform::UserDefaults> reopened() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<vl::platform::UserDefaults> m_defaults;
    QMap<QString, int> m_writes;
};

std::set<vl::core::Capability> capabilities(std::initializer_list<vl::core::Capability> list);
std::set<vl::core::Capability> allCapabilities();
// Raw values joined with ","; readable in failure messages.
std::string text(const std::set<vl::core::Capability>& set);
std::string text(const std::vector<vl::core::QuickSearchTab>& tabs);
std::string text(const std::set<vl::core::QuickSearchTab>& tabs);
std::vector<vl::core::QuickSearchTab> tabs(const QStringList& rawValues);

} // namespace vl::test
