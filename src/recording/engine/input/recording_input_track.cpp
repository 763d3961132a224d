#include "recording/engine/input/recording_input_track.h"

#include "recording/engine/model/take_folder.h"
#include "support/coding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace vl::recording {

namespace {

using support::Decoder;
using support::DecodingError;

QJsonValue trackNumber(double value)
{
    return support::encodeNumber(value);
}

RecordingInputTrack::Button decodeButton(const Decoder& decoder)
{
    if (const auto button = buttonFromString(decoder.string()))
        return *button;
    decoder.failCorrupted(QStringLiteral("Unknown button \"%1\".").arg(decoder.string()));
}

RecordingInputTrack::Phase decodePhase(const Decoder& decoder)
{
    if (const auto phase = phaseFromString(decoder.string()))
        return *phase;
    decoder.failCorrupted(QStringLiteral("Unknown phase \"%1\".").arg(decoder.string()));
}

QJsonValue parseTrackJson(const QByteArray& data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(DecodingError::Category::dataCorrupted, {}, error.errorString());
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Where a time lands in the kept ranges: its new time, or none when it was cut.
std::optional<double> keptTime(const QList<std::pair<double, double>>& kept, double t)
{
    double before = 0;
    for (const auto& [start, end] : kept) {
        if (start <= t && t < end)
            return before + (t - start);
        before += end - start;
    }
    if (!kept.isEmpty() && t == kept.last().second)
        return before;
    return std::nullopt;
}

} // namespace

QString toString(RecordingInputTrack::Button button)
{
    switch (button) {
    case RecordingInputTrack::Button::left:
        return QStringLiteral("left");
    case RecordingInputTrack::Button::right:
        return QStringLiteral("right");
    case RecordingInputTrack::Button::other:
        return QStringLiteral("other");
    }
    return {};
}

QString toString(RecordingInputTrack::Phase phase)
{
    return phase == RecordingInputTrack::Phase::down ? QStringLiteral("down") : QStringLiteral("up");
}

std::optional<RecordingInputTrack::Button> buttonFromString(QStringView text)
{
    for (auto button : {RecordingInputTrack::Button::left, RecordingInputTrack::Button::right,
                        RecordingInputTrack::Button::other}) {
        if (text == toString(button))
            return button;
    }
    return std::nullopt;
}

std::optional<RecordingInputTrack::Phase> phaseFromString(QStringView text)
{
    for (auto phase : {RecordingInputTrack::Phase::down, RecordingInputTrack::Phase::up}) {
        if (text == toString(phase))
            return phase;
    }
    return std::nullopt;
}

double RecordingInputTrack::roundedTime(double seconds)
{
    return std::round(seconds * 1000) / 1000;
}

double RecordingInputTrack::roundedPosition(double pixels)
{
    return std::round(pixels * 10) / 10;
}

QJsonValue RecordingInputTrack::toJson() const
{
    QJsonArray pointerArray;
    for (const Pointer& sample : pointer)
        pointerArray.append(QJsonArray{trackNumber(sample.time), trackNumber(sample.x), trackNumber(sample.y)});
    QJsonArray clickArray;
    for (const Click& click : clicks) {
        clickArray.append(QJsonObject{
            {QStringLiteral("button"), toString(click.button)},
            {QStringLiteral("phase"), toString(click.phase)},
            {QStringLiteral("time"), trackNumber(click.time)},
            {QStringLiteral("x"), trackNumber(click.x)},
            {QStringLiteral("y"), trackNumber(click.y)},
        });
    }
    QJsonArray shortcutArray;
    for (const Shortcut& shortcut : shortcuts) {
        QJsonObject object{
            {QStringLiteral("keys"), QJsonArray::fromStringList(shortcut.keys)},
            {QStringLiteral("time"), trackNumber(shortcut.time)},
        };
        if (shortcut.name)
            object.insert(QStringLiteral("name"), *shortcut.name);
        shortcutArray.append(object);
    }
    return QJsonObject{
        {QStringLiteral("clicks"), clickArray},
        {QStringLiteral("clicksSaved"), clicksSaved},
        {QStringLiteral("framesPerSecond"), framesPerSecond},
        {QStringLiteral("height"), height},
        {QStringLiteral("pointer"), pointerArray},
        {QStringLiteral("shortcuts"), shortcutArray},
        {QStringLiteral("shortcutsSaved"), shortcutsSaved},
        {QStringLiteral("version"), version},
        {QStringLiteral("video"), video},
        {QStringLiteral("width"), width},
    };
}

RecordingInputTrack RecordingInputTrack::fromJson(const QJsonValue& value)
{
    const Decoder root(value);
    root.object();
    RecordingInputTrack track;
    track.version = root.member(QStringLiteral("version")).integer<int>();
    track.video = root.member(QStringLiteral("video")).string();
    track.width = root.member(QStringLiteral("width")).integer<int>();
    track.height = root.member(QStringLiteral("height")).integer<int>();
    track.framesPerSecond = root.member(QStringLiteral("framesPerSecond")).integer<int>();
    track.clicksSaved = root.member(QStringLiteral("clicksSaved")).boolean();
    track.shortcutsSaved = root.member(QStringLiteral("shortcutsSaved")).boolean();
    for (const Decoder& entry : root.member(QStringLiteral("pointer")).elements()) {
        const std::vector<Decoder> numbers = entry.elements();
        if (numbers.size() < 3)
            entry.failCorrupted(QStringLiteral("A pointer sample needs three numbers."));
        track.pointer.append({numbers[0].number(), numbers[1].number(), numbers[2].number()});
    }
    for (const Decoder& entry : root.member(QStringLiteral("clicks")).elements()) {
        track.clicks.append({entry.member(QStringLiteral("time")).number(), entry.member(QStringLiteral("x")).number(),
                             entry.member(QStringLiteral("y")).number(),
                             decodeButton(entry.member(QStringLiteral("button"))),
                             decodePhase(entry.member(QStringLiteral("phase")))});
    }
    for (const Decoder& entry : root.member(QStringLiteral("shortcuts")).elements()) {
        Shortcut shortcut;
        shortcut.time = entry.member(QStringLiteral("time")).number();
        for (const Decoder& key : entry.member(QStringLiteral("keys")).elements())
            shortcut.keys.append(key.string());
        if (const auto name = entry.optionalMember(QStringLiteral("name")))
            shortcut.name = name->string();
        track.shortcuts.append(shortcut);
    }
    return track;
}

QByteArray RecordingInputTrack::encoded() const
{
    return support::toJsonBytes(toJson(), support::JsonFormat::compact);
}

RecordingInputTrack RecordingInputTrack::decoded(const QByteArray& data)
{
    return fromJson(parseTrackJson(data));
}

RecordingInputTrack::Saved RecordingInputTrack::Saved::fromJson(const QJsonValue& value)
{
    const Decoder root(value);
    root.object();
    return {root.member(QStringLiteral("clicksSaved")).boolean(), root.member(QStringLiteral("shortcutsSaved")).boolean()};
}

RecordingInputTrack::Saved RecordingInputTrack::Saved::decoded(const QByteArray& data)
{
    return fromJson(parseTrackJson(data));
}

QString RecordingInputTrack::fileName(const QString& movieFileName)
{
    return inputFileName(movieFileName);
}

RecordingInputTrack RecordingInputTrack::edited(const QList<std::pair<double, double>>& kept, int newWidth,
                                                int newHeight, const QRectF& crop) const
{
    RecordingInputTrack result = *this;
    result.width = newWidth;
    result.height = newHeight;
    result.pointer.clear();
    result.clicks.clear();
    result.shortcuts.clear();
    const double sx = newWidth / (crop.width() <= 1 ? 1.0 : crop.width());
    const double sy = newHeight / (crop.height() <= 1 ? 1.0 : crop.height());
    auto placeX = [&](double x) { return roundedPosition(sx * (x - crop.left())); };
    auto placeY = [&](double y) { return roundedPosition(sy * (y - crop.top())); };
    for (const Pointer& sample : pointer) {
        if (const auto t = keptTime(kept, sample.time))
            result.pointer.append({roundedTime(*t), placeX(sample.x), placeY(sample.y)});
    }
    for (const Click& click : clicks) {
        if (const auto t = keptTime(kept, click.time))
            result.clicks.append({roundedTime(*t), placeX(click.x), placeY(click.y), click.button, click.phase});
    }
    for (const Shortcut& shortcut : shortcuts) {
        if (const auto t = keptTime(kept, shortcut.time))
            result.shortcuts.append({roundedTime(*t), shortcut.keys, shortcut.name});
    }
    return result;
}

} // namespace vl::recording
