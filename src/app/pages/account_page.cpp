#include "app/pages/account_page.h"

#include "foundation/shell_preferences.h"
#include "platform/ui/system_color.h"
#include "settings/widgets/product_folder_row.h"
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

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace vl::app {

using settings::SettingsGroup;
using settings::SettingsLabel;
using settings::SettingsNote;
using settings::SettingsPalette;

// ---- identity ---------------------------------------------------------------------------------

QString AccountIdentity::initials(const QString& name)
{
    const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString result;
    for (qsizetype index = 0; index < pieces.size() && index < 2; ++index) {
        const QString& piece = pieces[index];
        // A whole character, also one outside the basic plane.
        const int length = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
        result += piece.left(length);
    }
    return result.toUpper();
}

QString AccountIdentity::displayName(const QString& fullName, const QString& shortName)
{
    return fullName.isEmpty() ? shortName : fullName;
}

const AccountIdentity& AccountIdentity::current()
{
    static const AccountIdentity identity = [] {
        QString fullName;
        QString shortName;
        if (const passwd* entry = ::getpwuid(::getuid())) {
            shortName = QString::fromLocal8Bit(entry->pw_name);
            if (entry->pw_gecos)
                fullName = QString::fromLocal8Bit(entry->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        }
        if (shortName.isEmpty())
            shortName = qEnvironmentVariable("USER");
        return AccountIdentity{displayName(fullName, shortName)};
    }();
    return identity;
}

// ---- avatar -------------------------------------------------------------------------------------

SettingsAvatar::SettingsAvatar(QString initials, qreal size, QWidget* parent)
    : QWidget(parent)
    , m_initials(std::move(initials))
    , m_size(size)
{
    setObjectName(QStringLiteral("settings.account.avatar"));
    setFixedSize(sizeHint());
    setAccessibleName(m_initials);
}

QSize SettingsAvatar::sizeHint() const
{
    return QSize(qRound(m_size), qRound(m_size));
}

void SettingsAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, m_size, m_size);
    const QColor gray = SettingsPalette::system(platform::SystemColor::gray, palette());
    // The colour's gradient: a little lighter at the top, a little darker at the bottom.
    QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
    gradient.setColorAt(0, gray.lighter(115));
    gradient.setColorAt(1, gray.darker(115));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(circle);
    painter.setFont(settings::systemFont(initialsPointSize(), QFont::DemiBold));
    painter.setPen(Qt::white);
    painter.drawText(circle, Qt::AlignCenter, m_initials);
}

// ---- page ---------------------------------------------------------------------------------------

QString AccountView::crashReportNote(const QString& serviceName)
{
    return QStringLiteral("When Vellumet crashes or freezes, it sends a report to its developers through ") + serviceName
        + QStringLiteral(": the Vellumet and Linux versions, your computer's model, which plugins are on, and where in "
                         "Vellumet's code it happened. Reports never include your clipboard, snippets, transcripts, "
                         "recordings, screenshots, or searches, and Vellumet removes file paths and names from them.");
}

namespace {

settings::SettingsToggleRow* toggleRow(const QString& title, const QString& identifier)
{
    auto* row = new settings::SettingsToggleRow(new SettingsLabel(title));
    row->toggle()->setObjectName(identifier);
    row->toggle()->setAccessibleName(title);
    return row;
}

} // namespace

AccountView::AccountView(AccountPageModel& model, AccountIdentity identity, QWidget* parent)
    : SettingsPage(parent)
    , m_model(model)
{
    support::assertMainThread();
    setObjectName(QStringLiteral("settings.account"));
    setNavigationTitle(QStringLiteral("Account"));

    // Header.
    auto* header = new QWidget;
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 28, 0, 12);
    headerColumn->setSpacing(8);
    headerColumn->setAlignment(Qt::AlignHCenter);
    m_avatar = new SettingsAvatar(AccountIdentity::initials(identity.name), 88, header);
    headerColumn->addWidget(m_avatar, 0, Qt::AlignHCenter);
    headerColumn->addSpacing(6);
    auto* name = new SettingsLabel(identity.name, header);
    name->setObjectName(QStringLiteral("settings.account.name"));
    name->setFont(settings::systemFont(20, QFont::DemiBold));
    name->setColorRule([](const QPalette& palette) { return SettingsPalette::primary(palette); });
    name->setAlignment(Qt::AlignHCenter);
    headerColumn->addWidget(name, 0, Qt::AlignHCenter);
    auto* signedIn = new SettingsLabel(QStringLiteral("Your user on this computer"), header);
    signedIn->setFont(settings::systemFont(13));
    signedIn->setColorRule(&SettingsPalette::secondary);
    headerColumn->addWidget(signedIn, 0, Qt::AlignHCenter);
    addContent(header);

    // Sync.
    if (QWidget* sync = model.makeSyncSettingsGroups())
        addContent(sync);

    // No app switcher group: the switcher on every display is a setting of the Mac's Dock, and a
    // Linux desktop's window switcher has nothing it would change.

    // Crash reports.
    auto* crashGroup = new SettingsGroup(QStringLiteral("Crash reports"));
    auto* crashRow = toggleRow(QStringLiteral("Send crash reports"), QStringLiteral("settings.account.sendsCrashReports"));
    m_crashReports = crashRow->toggle();
    connect(m_crashReports, &QAbstractButton::toggled, this, &AccountView::setSendsCrashReports);
    crashGroup->addRow(crashRow);
    auto* crashNote = new SettingsNote(model.hasCrashReportDestination()
                                           ? crashReportNote(model.crashReportingServiceName())
                                           : noDestinationNote);
    m_crashReports->setEnabled(model.hasCrashReportDestination());
    crashNote->setObjectName(QStringLiteral("settings.account.crashReportNote"));
    crashGroup->addRow(crashNote);
    addContent(crashGroup);

    // Files.
    auto* filesGroup = new SettingsGroup(QStringLiteral("Files"));
    filesGroup->addRow(new settings::VellumetFolderRow(model.productFolder(), QDir::homePath(),
                                                       [this](const QString& folder) { m_model.showInFinder(folder); }));
    filesGroup->addRow(new SettingsNote(QStringLiteral("Each plugin keeps its files in its own folder here.")));
    addContent(filesGroup);

    // Problems.
    auto* problemsGroup = new SettingsGroup(QStringLiteral("Problems"));
    auto* report = new settings::SettingsButton(QStringLiteral("Report a Problem…"));
    report->setObjectName(QStringLiteral("settings.account.reportProblem"));
    connect(report, &QAbstractButton::clicked, this, [this] { m_model.reportProblem(); });
    problemsGroup->addRow(new settings::SettingsLabeledContent(
        new settings::SettingsRowLabel(QStringLiteral("Report a Problem"),
                                       QStringLiteral("Something not working, like a button or menu that doesn't "
                                                      "respond? Tell us, and Vellumet attaches your computer's details.")),
        report));
    addContent(problemsGroup);

    connect(&model.shellPreferences(), &foundation::ShellPreferences::sendsCrashReportsChanged, this,
            &AccountView::refresh);
    refresh();
}

void AccountView::setSendsCrashReports(bool on)
{
    // Stored first, so that a crash right after the switch already follows the user's choice.
    foundation::ShellPreferences& shell = m_model.shellPreferences();
    shell.setSendsCrashReports(on);
    m_model.setSendsCrashReports(on);
    m_model.updateCrashReportTags(shell.storedEnabledCapabilities());
    refresh();
}

void AccountView::refresh()
{
    {
        const QSignalBlocker blocker(m_crashReports);
        // Without a destination nothing is recorded, whatever the preference says.
        m_crashReports->setChecked(m_model.hasCrashReportDestination() && m_model.shellPreferences().sendsCrashReports());
    }
    m_crashReports->update();
}

} // namespace vl::app
