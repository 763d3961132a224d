#include "app/composition/app_preferences.h"

#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "settings/plugins/plugin_preference_store.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_decode_reporting.h"

#include <QDir>
#include <QStandardPaths>

namespace vl::app {

ShortcutBindingsReader::ShortcutBindingsReader(const shortcuts::ShortcutBindings& bindings)
    : m_bindings(bindings)
{
}

std::map<QString, core::ShortcutBinding> ShortcutBindingsReader::capabilityShortcuts() const
{
    return m_bindings.capabilityShortcuts();
}

std::map<QString, core::ShortcutBinding> ShortcutBindingsReader::windowShortcuts() const
{
    return m_bindings.windowShortcuts();
}

ScreenshotLocation ScreenshotLocation::standard()
{
    return {[] {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        return resolve(platform::UserDefaults::domain(QStringLiteral("com.apple.screencapture")),
                       pictures.isEmpty() ? QDir::homePath() : pictures);
    }};
}

QString ScreenshotLocation::resolve(const platform::UserDefaults& screenshotSettings, const QString& fallback)
{
    QString location = screenshotSettings.string(QStringLiteral("location")).value_or(QString()).trimmed();
    if (location == u'~' || location.startsWith(QStringLiteral("~/")))
        location = QDir::homePath() + location.mid(1);
    // Only an absolute folder is a place; anything else would depend on the working directory.
    if (location.isEmpty() || QDir::isRelativePath(location))
        return fallback;
    return QDir::cleanPath(location);
}

AppPreferences::AppPreferences(std::unique_ptr<foundation::ShellPreferences> shell,
                               std::unique_ptr<shortcuts::ShortcutDecodeReporting> decodeReporter,
                               std::unique_ptr<shortcuts::ShortcutBindings> bindings,
                               ScreenshotLocation screenshotLocation, platform::UserDefaults& defaults,
                               std::unique_ptr<settings::PluginPreferenceStore> plugins, QObject* parent)
    : QObject(parent)
    , m_shell(std::move(shell))
    , m_decodeReporter(std::move(decodeReporter))
    , m_bindings(std::move(bindings))
    , m_bindingsReader(std::make_unique<ShortcutBindingsReader>(*m_bindings))
    , m_screenshotLocation(std::move(screenshotLocation))
    , m_defaults(defaults)
    , m_plugins(std::move(plugins))
{
}

AppPreferences::~AppPreferences() = default;

} // namespace vl::app
