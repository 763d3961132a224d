#include "shortcuts/coaching_event_coding.h"

namespace vl::shortcuts {

const CoachingEvent& exampleCoachingEvent()
{
    static const CoachingEvent example{
        .id = QUuid::createUuid(),
        .occurredAt = QDateTime::currentDateTimeUtc(),
        // Every desktop's file manager, and the window it opens with Ctrl+N.
        .applicationName = QStringLiteral("Files"),
        .actionTitle = QStringLiteral("New Window"),
        .shortcut = QStringLiteral("⌘N"),
        .rawShortcutEvidence = std::nullopt,
        .shortcutProvenance = LegacyUnknownProvenance{},
        .isRead = false,
    };
    return example;
}

} // namespace vl::shortcuts

namespace vl::support {

using shortcuts::CharacterizedDefaultProvenance;
using shortcuts::CoachingEvent;
using shortcuts::LegacyUnknownProvenance;
using shortcuts::LiveAXProvenance;
using shortcuts::ShortcutProvenance;

namespace {

const QString kLiveAX = QStringLiteral("liveAX");
const QString kCharacterizedDefault = QStringLiteral("characterizedDefault");
const QString kLegacyUnknown = QStringLiteral("legacyUnknown");

} // namespace

ShortcutProvenance Coding<ShortcutProvenance>::decode(const Decoder& decoder)
{
    const QJsonObject object = decoder.object();
    QStringList cases;
    for (const QString& name : {kCharacterizedDefault, kLiveAX, kLegacyUnknown}) {
        if (object.contains(name))
            cases.append(name);
    }
    if (cases.size() != 1)
        decoder.fail(DecodingError::Category::typeMismatch, QStringLiteral("Invalid number of keys found, expected one."));
    const Decoder payload = decoder.member(cases.first());
    // The payload must be an object even where its contents are not read.
    payload.object();
    if (cases.first() == kCharacterizedDefault) {
        return CharacterizedDefaultProvenance{payload.decode<QString>(QStringLiteral("adapterID")),
                                              payload.decode<QString>(QStringLiteral("compatibleApplicationVersion"))};
    }
    if (cases.first() == kLiveAX)
        return LiveAXProvenance{};
    return LegacyUnknownProvenance{};
}

QJsonValue Coding<ShortcutProvenance>::encode(const ShortcutProvenance& provenance)
{
    QJsonObject object;
    if (const auto* defaults = std::get_if<CharacterizedDefaultProvenance>(&provenance)) {
        object.insert(kCharacterizedDefault,
                      ObjectEncoder()
                          .set(QStringLiteral("adapterID"), defaults->adapterID)
                          .set(QStringLiteral("compatibleApplicationVersion"), defaults->compatibleApplicationVersion)
                          .object());
    } else if (std::holds_alternative<LiveAXProvenance>(provenance)) {
        object.insert(kLiveAX, QJsonObject());
    } else {
        object.insert(kLegacyUnknown, QJsonObject());
    }
    return object;
}

CoachingEvent Coding<CoachingEvent>::decode(const Decoder& decoder)
{
    CoachingEvent event;
    event.id = decoder.decode<QUuid>(QStringLiteral("id"));
    event.occurredAt = decoder.decode<QDateTime>(QStringLiteral("occurredAt"));
    event.applicationName = decoder.decode<QString>(QStringLiteral("applicationName"));
    event.actionTitle = decoder.decode<QString>(QStringLiteral("actionTitle"));
    event.shortcut = decoder.decode<QString>(QStringLiteral("shortcut"));
    event.rawShortcutEvidence = decoder.decodeIfPresent<core::AXShortcutEvidence>(QStringLiteral("rawShortcutEvidence"));
    event.shortcutProvenance = decoder.decodeIfPresent<ShortcutProvenance>(QStringLiteral("shortcutProvenance"))
                                   .value_or(ShortcutProvenance{LegacyUnknownProvenance{}});
    event.isRead = decoder.decodeIfPresent<bool>(QStringLiteral("isRead")).value_or(false);
    return event;
}

QJsonValue Coding<CoachingEvent>::encode(const CoachingEvent& event)
{
    return ObjectEncoder()
        .set(QStringLiteral("id"), event.id)
        .set(QStringLiteral("occurredAt"), event.occurredAt)
        .set(QStringLiteral("applicationName"), event.applicationName)
        .set(QStringLiteral("actionTitle"), event.actionTitle)
        .set(QStringLiteral("shortcut"), event.shortcut)
        .setIfPresent(QStringLiteral("rawShortcutEvidence"), event.rawShortcutEvidence)
        .set(QStringLiteral("shortcutProvenance"), event.shortcutProvenance)
        .set(QStringLiteral("isRead"), event.isRead)
        .object();
}

} // namespace vl::support
