#include "app/pages/change_log_page.h"

#include "app/updates/update_snapshot.h"

#include "foundation/product_paths.h"
#include "maintenance/release_notes_document.h"
#include "platform/bundle_info.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_labeled_content.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_note.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "settings/widgets/settings_switch.h"
#include "settings/widgets/settings_toggle_row.h"
#include "support/main_thread.h"

#include <QLabel>
#include <QHBoxLayout>

#include <algorithm>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vl::app {

using settings::SettingsButton;
using settings::SettingsGroup;
using settings::SettingsNote;
using settings::SettingsRowLabel;

ChangelogPageContent ChangelogPageContent::running()
{
    return {Changelog::releases(), Changelog::installedVersion(),
            foundation::ProductPaths::versionDescription(platform::BundleInfo::main()), Changelog::webPage()};
}

QString ChangelogSettingsView::olderReleasesSubtitle(int more, const QUrl& webPage)
{
    return QString::number(more) + QStringLiteral(" more on ") + webPage.host()
        + QStringLiteral(", with every release's notes");
}

QString ChangelogSettingsView::viewAllHelp(const QUrl& webPage)
{
    return QStringLiteral("Opens ") + webPage.toString(QUrl::RemoveScheme).mid(2) + QStringLiteral(" in your browser");
}

QString ChangelogSettingsView::notesWithoutTitle(const QString& markdown)
{
    // The group already carries the version; the notes' own title would repeat it.
    QStringList kept;
    for (const QString& line : markdown.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed == u"#" || trimmed.startsWith(u"# "))
            continue;
        kept << line;
    }
    return kept.join(QLatin1Char('\n')).trimmed();
}

ChangelogSettingsView::ChangelogSettingsView(ChangelogUpdatesModel& updates, OpenURL openURL,
                                             ChangelogPageContent content, QWidget* parent)
    : SettingsPage(parent)
    , m_updates(updates)
    , m_openURL(std::move(openURL))
    , m_content(std::move(content))
{
    support::assertMainThread();
    setObjectName(QStringLiteral("settings.changelog"));
    setNavigationTitle(QStringLiteral("Changelog"));

    // Updates.
    auto* updatesGroup = new SettingsGroup(QStringLiteral("Updates"));
    m_updatesLabel = new SettingsRowLabel(QStringLiteral("Vellumet Updates"), QString());
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    auto* restart = new SettingsButton(QStringLiteral("Restart to Update"));
    restart->setObjectName(QStringLiteral("settings.changelog.restartToUpdate"));
    connect(restart, &QAbstractButton::clicked, this, [this] { m_updates.restartToUpdate(); });
    auto* check = new SettingsButton(QStringLiteral("Check now"));
    check->setObjectName(QStringLiteral("settings.changelog.checkNow"));
    connect(check, &QAbstractButton::clicked, this, [this] {
        // With an update waiting, checking again would find the same one: ask for the restart.
        if (m_updates.snapshot().canRestart)
            m_updates.requestRestart();
        else
            m_updates.checkForUpdates();
    });
    buttonRow->addWidget(restart, 0, Qt::AlignVCenter);
    buttonRow->addWidget(check, 0, Qt::AlignVCenter);
    m_restart = restart;
    m_check = check;
    updatesGroup->addRow(new settings::SettingsLabeledContent(m_updatesLabel, buttons));

    auto* automaticRow = new settings::SettingsToggleRow(new settings::SettingsLabel(QStringLiteral("Automatically check for updates")));
    m_automatic = automaticRow->toggle();
    m_automatic->setObjectName(QStringLiteral("settings.changelog.automaticallyChecks"));
    m_automatic->setAccessibleName(QStringLiteral("Automatically check for updates"));
    connect(m_automatic, &QAbstractButton::toggled, this, [this](bool on) {
        m_updates.setAutomaticallyChecks(on);
        refresh();
    });
    // The note shares the toggle's row: a row of its own would leave an empty, divided slot in the
    // group while it is hidden.
    auto* automaticBlock = new QWidget;
    auto* automaticColumn = new QVBoxLayout(automaticBlock);
    automaticColumn->setContentsMargins(0, 0, 0, 0);
    automaticColumn->setSpacing(8);
    automaticColumn->addWidget(automaticRow);
    auto* unavailable = new SettingsNote(
        QStringLiteral("This build does not contain a configured update feed. Vellumet remains fully usable offline."));
    unavailable->setObjectName(QStringLiteral("settings.changelog.unavailable"));
    m_unavailableNote = unavailable;
    automaticColumn->addWidget(unavailable);
    updatesGroup->addRow(automaticBlock);
    addContent(updatesGroup);

    // Releases.
    const auto& releases = m_content.releases;
    if (releases.empty()) {
        auto* none = new SettingsGroup();
        auto* note = new SettingsNote(QStringLiteral("This build doesn't include release notes."));
        note->setObjectName(QStringLiteral("settings.changelog.noReleaseNotes"));
        none->addRow(note);
        addContent(none);
    }
    const int shown = std::min<int>(shownReleases, int(releases.size()));
    for (int index = 0; index < shown; ++index) {
        const Changelog::Entry& entry = releases[size_t(index)];
        const bool installed = m_content.installedVersion && *m_content.installedVersion == entry.version;
        auto* group = new SettingsGroup(entry.version,
                                        installed ? std::optional<QString>(QStringLiteral("Installed")) : std::nullopt);
        group->setObjectName(QStringLiteral("settings.changelog.") + entry.version);
        auto* holder = new QWidget;
        auto* holderColumn = new QVBoxLayout(holder);
        holderColumn->setContentsMargins(0, 8, 0, 8);
        auto* notes = new settings::SettingsLabel;
        notes->setTextFormat(Qt::MarkdownText);
        // Bounded as the release-notes window bounds them: a Markdown label lays out every block
        // before the page shows.
        notes->setText(notesWithoutTitle(maintenance::ReleaseNotesDocument::bounded(entry.notes)));
        notes->setWordWrap(true);
        notes->setOpenExternalLinks(false);
        notes->setColorRule([](const QPalette& palette) { return settings::SettingsPalette::primary(palette); });
        notes->setObjectName(QStringLiteral("settings.changelog.notes.") + entry.version);
        holderColumn->addWidget(notes);
        group->addRow(holder);
        addContent(group);
    }
    if (int(releases.size()) > shownReleases) {
        auto* older = new SettingsGroup();
        auto* label = new SettingsRowLabel(QStringLiteral("Older releases"),
                                           olderReleasesSubtitle(int(releases.size()) - shownReleases, m_content.webPage));
        label->setObjectName(QStringLiteral("settings.changelog.olderReleases"));
        auto* viewAll = new SettingsButton(QStringLiteral("View all releases"));
        viewAll->setSystemImage(QStringLiteral("arrow.up.right"));
        viewAll->setToolTip(viewAllHelp(m_content.webPage));
        viewAll->setObjectName(QStringLiteral("settings.changelog.viewAll"));
        connect(viewAll, &QAbstractButton::clicked, this, [this] {
            if (m_openURL)
                m_openURL(m_content.webPage);
        });
        older->addRow(new settings::SettingsLabeledContent(label, viewAll));
        addContent(older);
    }

    connect(&m_updates, &ChangelogUpdatesModel::snapshotChanged, this, &ChangelogSettingsView::refresh);
    refresh();
}

void ChangelogSettingsView::refresh()
{
    const auto snapshot = m_updates.snapshot();
    if (auto* subtitle = m_updatesLabel->subtitleLabel()) {
        const QString text = m_content.versionDescription + QStringLiteral(" · ") + snapshot.statusText;
        subtitle->setText(text);
        subtitle->setAccessibleName(text);
    }
    m_restart->setVisible(snapshot.canRestart);
    m_check->setEnabled(snapshot.canCheck);
    {
        const QSignalBlocker blocker(m_automatic);
        m_automatic->setChecked(snapshot.automaticallyChecks);
    }
    m_automatic->setEnabled(snapshot.canCheck);
    m_automatic->update();
    m_unavailableNote->setVisible(snapshot.isUnavailable);
    // The note follows the reason updates are unavailable.
    if (auto* note = qobject_cast<QLabel*>(m_unavailableNote))
        note->setText(snapshot.statusText == DisabledUpdateController::packageManagerReason
                          ? QStringLiteral("This copy of Vellumet was installed by a package: the package manager "
                                           "updates it. Vellumet remains fully usable offline.")
                          : QStringLiteral("This build does not contain a configured update feed. Vellumet remains "
                                           "fully usable offline."));
}

} // namespace vl::app
