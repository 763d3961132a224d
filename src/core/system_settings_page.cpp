#include "core/system_settings_page.h"

#include "core/permission_model.h"

namespace vl::core {

namespace {

struct Address {
    QString pane;
    QString anchor; // empty: the pane has no anchor
};

Address address(const SystemSettingsPage& page)
{
    const QString security = QStringLiteral("com.apple.preference.security");
    switch (page.kind()) {
    case SystemSettingsPage::Kind::privacy: return {security, privacyAnchor(*page.permission())};
    case SystemSettingsPage::Kind::filesAndFolders: return {security, QStringLiteral("Privacy_FilesAndFolders")};
    case SystemSettingsPage::Kind::keyboardShortcuts:
        return {QStringLiteral("com.apple.Keyboard-Settings.extension"), QStringLiteral("Shortcuts")};
    case SystemSettingsPage::Kind::languageAndRegion:
        return {QStringLiteral("com.apple.Localization-Settings.extension"), {}};
    case SystemSettingsPage::Kind::appleAccount:
        return {QStringLiteral("com.apple.systempreferences.AppleIDSettings"), {}};
    }
    return {};
}

} // namespace

QUrl SystemSettingsPage::url() const
{
    const Address a = address(*this);
    QString text = QStringLiteral("x-apple.systempreferences:") + a.pane;
    if (!a.anchor.isEmpty())
        text += QLatin1Char('?') + a.anchor;
    return QUrl(text, QUrl::StrictMode);
}

} // namespace vl::core
