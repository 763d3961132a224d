#include "capabilities/coach/detection/chrome/chrome_runtime_state.h"

#include "platform/accessibility/accessibility_names.h"
#include "support/text_folding.h"

#include <QJsonArray>

namespace vl::coach {

namespace {

const QString kResolved = QStringLiteral("resolved");
const QString kUnavailable = QStringLiteral("unavailable");
const QString kAmbiguous = QStringLiteral("ambiguous");

// Folded case- and accent-insensitively, trimmed of white space, "." and "…", lower case.
QString normalised(const QString& text)
{
    QString folded = support::foldCaseAndDiacritics(text);
    auto trimmable = [](QChar c) { return c.isSpace() || c == u'.' || c == u'…'; };
    qsizetype start = 0, end = folded.size();
    while (start < end && trimmable(folded.at(start)))
        ++start;
    while (end > start && trimmable(folded.at(end - 1)))
        --end;
    return folded.mid(start, end - start).toLower();
}

} // namespace

QJsonValue LiveShortcutResolution::toJson() const
{
    QJsonObject object;
    switch (kind) {
    case Kind::resolved:
        object.insert(kResolved,
                      QJsonObject{{QStringLiteral("_0"), QJsonObject{{QStringLiteral("evidence"),
                                                                      observation->evidence.toJson()}}}});
        break;
    case Kind::unavailable: object.insert(kUnavailable, QJsonObject()); break;
    case Kind::ambiguous: object.insert(kAmbiguous, QJsonObject()); break;
    }
    return object;
}

LiveShortcutResolution LiveShortcutResolution::decode(const support::Decoder& decoder)
{
    const QJsonObject object = decoder.object();
    QStringList cases;
    for (const QString& name : {kResolved, kUnavailable, kAmbiguous}) {
        if (object.contains(name))
            cases.append(name);
    }
    if (cases.size() != 1)
        decoder.fail(support::DecodingError::Category::typeMismatch,
                     QStringLiteral("Invalid number of keys found, expected one."));
    const support::Decoder payload = decoder.member(cases.first());
    payload.object();
    if (cases.first() == kResolved) {
        const support::Decoder observation = payload.member(QStringLiteral("_0"));
        return resolved(
            shortcuts::LiveShortcutObservation{observation.decode<core::AXShortcutEvidence>(QStringLiteral("evidence"))});
    }
    return cases.first() == kUnavailable ? unavailable() : ambiguous();
}

QJsonValue ChromeTabState::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("containerToken"), containerToken)
        .set(QStringLiteral("tabs"), tabs)
        .setIfPresent(QStringLiteral("previousSelection"), previousSelection)
        .setIfPresent(QStringLiteral("previousTabs"), previousTabs)
        .setIfPresent(QStringLiteral("previousNewTabButton"), previousNewTabButton);
}

ChromeTabState ChromeTabState::decode(const support::Decoder& decoder)
{
    return {decoder.decode<QString>(QStringLiteral("containerToken")),
            decoder.decode<std::vector<foundation::AXNodeSnapshot>>(QStringLiteral("tabs")),
            decoder.decodeIfPresent<QString>(QStringLiteral("previousSelection")),
            decoder.decodeIfPresent<std::vector<QString>>(QStringLiteral("previousTabs")),
            decoder.decodeIfPresent<foundation::AXFrameSnapshot>(QStringLiteral("previousNewTabButton"))};
}

const foundation::AXNodeSnapshot* ChromeTabState::selectedTab() const
{
    for (const foundation::AXNodeSnapshot& tab : tabs) {
        if (tab.selected == true || tab.value == QStringLiteral("1"))
            return &tab;
    }
    return nullptr;
}

const foundation::AXNodeSnapshot* ChromeTabState::tabAddedSincePreviousRead() const
{
    if (!previousTabs || tabs.size() != previousTabs->size() + 1)
        return nullptr;
    for (size_t i = 0; i < previousTabs->size(); ++i) {
        if (tabs[i].token != (*previousTabs)[i])
            return nullptr;
    }
    const foundation::AXNodeSnapshot* added = &tabs.back();
    return selectedTab() == added ? added : nullptr;
}

const ChromeTabShortcutState& ChromeTabShortcutState::unavailable()
{
    static const ChromeTabShortcutState value;
    return value;
}

LiveShortcutResolution ChromeTabShortcutState::selection(int position) const
{
    const auto found = directSelection.find(position);
    return found == directSelection.end() ? LiveShortcutResolution::unavailable() : found->second;
}

QString toString(ChromeNavigationDestination destination)
{
    switch (destination) {
    case ChromeNavigationDestination::settings: return QStringLiteral("settings");
    case ChromeNavigationDestination::other: return QStringLiteral("other");
    case ChromeNavigationDestination::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

std::optional<ChromeNavigationDestination> chromeNavigationDestinationFromString(QStringView text)
{
    for (auto value : {ChromeNavigationDestination::settings, ChromeNavigationDestination::other,
                       ChromeNavigationDestination::unavailable}) {
        if (text == toString(value))
            return value;
    }
    return std::nullopt;
}

const ChromeRuntimeState& ChromeRuntimeState::unavailable()
{
    static const ChromeRuntimeState value;
    return value;
}

bool ChromeRuntimeState::isSettingsMenuItem(const foundation::AXNodeSnapshot& node)
{
    if (node.role != platform::axRole::menuItem)
        return false;
    for (const auto& text : {node.identifier, node.elementDescription, node.title}) {
        if (!text)
            continue;
        const QString n = normalised(*text);
        if (n == QStringLiteral("settings") || n == QStringLiteral("preferences"))
            return true;
    }
    return false;
}

bool ChromeRuntimeState::isOmnibox(const std::optional<QString>& role, const std::optional<QString>& title,
                                   const std::optional<QString>& description, const std::optional<QString>& identifier)
{
    if (role != QStringLiteral("AXTextField"))
        return false;
    for (const auto& text : {title, description, identifier}) {
        if (!text)
            continue;
        QString n = normalised(*text);
        n.remove(u' ');
        if (n.contains(QStringLiteral("addressandsearchbar")) || n.contains(QStringLiteral("locationbar"))
            || n.contains(QStringLiteral("omnibox")))
            return true;
    }
    return false;
}

ChromeNavigationDestination ChromeRuntimeState::destinationOf(const QString& address)
{
    if (address == settingsAddress || address.startsWith(settingsAddress + QLatin1Char('/')))
        return ChromeNavigationDestination::settings;
    return ChromeNavigationDestination::other;
}

} // namespace vl::coach

namespace vl::support {

coach::ChromeNavigationDestination Coding<coach::ChromeNavigationDestination>::decode(const Decoder& decoder)
{
    const QString text = decoder.string();
    const auto value = coach::chromeNavigationDestinationFromString(text);
    if (!value)
        decoder.failCorrupted(QStringLiteral("Cannot initialize ChromeNavigationDestination from invalid String value ")
                              + text);
    return *value;
}

QJsonValue Coding<coach::ChromeNavigationDestination>::encode(coach::ChromeNavigationDestination destination)
{
    return coach::toString(destination);
}

} // namespace vl::support
