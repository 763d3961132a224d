#include "recording/engine/input/recording_input_capture.h"

#include "shortcuts/shortcut_key_names.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vl::recording {

using foundation::KeyModifiers;
using shortcuts::ShortcutKeyNames;

std::optional<QPointF> RecordingInputRegion::place(QPointF global) const
{
    if (!(frame.width() > 0) || !(frame.height() > 0) || !std::isfinite(global.x()) || !std::isfinite(global.y()))
        return std::nullopt;
    double scaleX = pixelWidth / frame.width();
    double scaleY = pixelHeight / frame.height();
    double offsetX = 0;
    double offsetY = 0;
    if (scalesToFit) {
        const double s = std::min(scaleX, scaleY);
        offsetX = (pixelWidth - s * frame.width()) * 0.5;
        offsetY = (pixelHeight - s * frame.height()) * 0.5;
        scaleX = s;
        scaleY = s;
    }
    return QPointF(offsetX + scaleX * (global.x() - frame.left()), offsetY + scaleY * (global.y() - frame.top()));
}

void RecordingInputCapture::addPointer(const RecordingInputRegions& regions, QPointF global, double hostTime)
{
    for (auto it = regions.cbegin(); it != regions.cend(); ++it) {
        if (const auto point = it->place(global))
            pointer[it.key()].append({hostTime, point->x(), point->y()});
    }
}

void RecordingInputCapture::addClick(RecordingInputTrack::Button button, RecordingInputTrack::Phase phase,
                                     const RecordingInputRegions& regions, QPointF global, double hostTime)
{
    for (auto it = regions.cbegin(); it != regions.cend(); ++it) {
        if (const auto point = it->place(global)) {
            QList<RecordingInputTrack::Click>& list = clicks[it.key()];
            // A click's time is worked back from its age, which each event reports on its own: a
            // release never lands before the press of its button that came before it.
            double time = hostTime;
            if (phase == RecordingInputTrack::Phase::up) {
                for (auto earlier = list.crbegin(); earlier != list.crend(); ++earlier)
                    if (earlier->button == button) {
                        if (earlier->phase == RecordingInputTrack::Phase::down)
                            time = std::max(time, earlier->time);
                        break;
                    }
            }
            list.append({time, point->x(), point->y(), button, phase});
        }
    }
}

std::optional<RecordingInputShortcutKeys>
RecordingInputCapture::shortcutKeys(const foundation::KeyPress& press, bool secureInput,
                                    const platform::KeyboardLayoutTranslating& layout)
{
    if (press.isRepeat || press.isSynthetic || secureInput)
        return std::nullopt;
    if (!ShortcutKeyNames::isShortcutPress(press.modifiers))
        return std::nullopt;
    const std::optional<QString> cap =
        ShortcutKeyNames::keyCap(press.keyCode, press.modifiers.contains(KeyModifiers::command), layout);
    if (!cap)
        return std::nullopt;
    RecordingInputShortcutKeys result;
    result.keys = ShortcutKeyNames::modifierSymbols(press.modifiers);
    result.keys.append(*cap);
    result.name = ShortcutKeyNames::standardName(press.keyCode, press.modifiers, layout);
    return result;
}

RecordingInputTrack RecordingInputCapture::track(int display, const QString& movieFileName, int width, int height,
                                                 int framesPerSecond, const RecordingTimeline& timeline,
                                                 double duration) const
{
    RecordingInputTrack result;
    result.version = 1;
    result.video = QFileInfo(movieFileName).fileName();
    result.width = width;
    result.height = height;
    result.framesPerSecond = std::clamp(framesPerSecond, 1, 120);
    result.clicksSaved = clicksSaved;
    result.shortcutsSaved = shortcutsSaved;
    auto movieTime = [&](double hostTime) -> std::optional<double> {
        const std::optional<double> t = timeline.recordingTime(hostTime);
        if (!t || *t < 0 || *t > duration)
            return std::nullopt;
        return RecordingInputTrack::roundedTime(*t);
    };
    for (const RecordingInputTrack::Pointer& sample : pointer.value(display)) {
        if (const auto t = movieTime(sample.time))
            result.pointer.append({*t, RecordingInputTrack::roundedPosition(sample.x),
                                   RecordingInputTrack::roundedPosition(sample.y)});
    }
    for (const RecordingInputTrack::Click& click : clicks.value(display)) {
        if (const auto t = movieTime(click.time))
            result.clicks.append({*t, RecordingInputTrack::roundedPosition(click.x),
                                  RecordingInputTrack::roundedPosition(click.y), click.button, click.phase});
    }
    for (const RecordingInputTrack::Shortcut& shortcut : shortcuts) {
        if (const auto t = movieTime(shortcut.time))
            result.shortcuts.append({*t, shortcut.keys, shortcut.name});
    }
    return result;
}

} // namespace vl::recording
