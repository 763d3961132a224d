#pragma once

// A capability module for registry and context tests: records every call it receives, with the
// scope of the context it was handed, in one journal shared by all modules of a test.
#include "app/capability_module.h"
#include "app/capability_tab_content.h"

#include "core/capability_catalog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace vl::test {

struct ModuleCall {
    QString operation;
    core::Capability module;
    std::optional<core::Capability> scope;
    bool appliesSyncedChange = false;

    friend bool operator==(const ModuleCall&, const ModuleCall&) = default;
};

class RecordingCapabilityModule : public app::CapabilityModule {
public:
    RecordingCapabilityModule(core::CapabilityDescriptor descriptor, std::shared_ptr<std::vector<ModuleCall>> journal)
        : m_descriptor(std::move(descriptor))
        , m_journal(std::move(journal))
    {
    }

    // Answers configured by the test.
    std::set<QUrl> takesFiles;
    std::set<QString> unavailableActions;
    std::map<QString, QString> actionTitles;
    int badgeCount = 0;
    app::CapabilityTabContent* content = nullptr;
    std::function<void()> duringTurnOff;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {}; }
    void apply(const app::CapabilityContext& context) override { record(QStringLiteral("apply"), context); }
    void didTurnOn(const app::CapabilityContext& context) override { record(QStringLiteral("didTurnOn"), context); }
    void turnOff(const app::CapabilityContext& context) override
    {
        record(QStringLiteral("turnOff"), context);
        if (duringTurnOff)
            duringTurnOff();
    }
    void refresh(const app::CapabilityContext& context) override { record(QStringLiteral("refresh"), context); }
    int settingsBadgeCount(const app::CapabilityContext& context) override
    {
        record(QStringLiteral("settingsBadgeCount"), context);
        return badgeCount;
    }
    app::CapabilityTabContent* tabContent() const override { return content; }
    std::optional<QString> actionTitle(const core::PluginAction& action, const app::CapabilityContext& context) override
    {
        record(QStringLiteral("actionTitle:") + action.id, context);
        const auto found = actionTitles.find(action.id);
        if (found == actionTitles.end())
            return std::nullopt;
        return found->second;
    }
    bool isActionAvailable(const core::PluginAction& action, const app::CapabilityContext& context) override
    {
        record(QStringLiteral("isActionAvailable:") + action.id, context);
        return !unavailableActions.contains(action.id);
    }
    bool openFiles(const QUrl& file, const app::CapabilityContext& context) override
    {
        record(QStringLiteral("openFiles:") + file.fileName(), context);
        return takesFiles.contains(file);
    }
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override
    {
        record(QStringLiteral("setupCard"), context);
        return nullptr;
    }

private:
    void record(const QString& operation, const app::CapabilityContext& context)
    {
        m_journal->push_back({operation, m_descriptor.capability, context.scope, context.appliesSyncedChange});
    }

    core::CapabilityDescriptor m_descriptor;
    std::shared_ptr<std::vector<ModuleCall>> m_journal;
};

// A tab content that serves one tab and does nothing.
class StubTabContent : public app::CapabilityTabContent {
public:
    explicit StubTabContent(core::QuickSearchTab served)
        : m_tab(std::move(served))
    {
    }
    core::QuickSearchTab tab() const override { return m_tab; }
    bool resetsSelectionWhileTyping() const override { return true; }
    int rowCount(const QString&) const override { return 0; }
    void activate(int, const QString&, const app::QuickSearchContentActions&) override {}
    void activateWithCommand(int, const QString&, const app::QuickSearchContentActions&) override {}
    void commandClick(int, const QString&, const app::QuickSearchContentActions&) override {}
    QWidget* resultsView(const app::QuickSearchContentContext&) override { return nullptr; }

private:
    core::QuickSearchTab m_tab;
};

} // namespace vl::test
