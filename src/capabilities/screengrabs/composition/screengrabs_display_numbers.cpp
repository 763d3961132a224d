#include "capabilities/screengrabs/composition/screengrabs_display_numbers.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>

namespace vl::screengrabs {

namespace {

// The numbered content's record: the capture's own content, and which display each number is.
class NumberedContentSource final : public platform::RecordingContentSource {
public:
    platform::RecordingContent original;
    QHash<quint32, quint32> displayOfNumber;
};

// The plan in the capture's own numbers, with the capture's own record of its content.
std::pair<platform::RecordingFilterPlan, std::shared_ptr<const platform::RecordingContentSource>>
capturePlan(platform::RecordingFilterPlan plan, const std::shared_ptr<const platform::RecordingContentSource>& source)
{
    const auto numbered = std::dynamic_pointer_cast<const NumberedContentSource>(source);
    if (!numbered)
        return {std::move(plan), source};
    // A number the content does not hold names no display of the capture either.
    plan.displayID = numbered->displayOfNumber.value(plan.displayID, 0);
    return {std::move(plan), numbered->original.source};
}

// A video stream whose later filters come in the controls' numbers too.
class NumberedStream final : public platform::RecordingStream {
public:
    explicit NumberedStream(std::shared_ptr<platform::RecordingStream> stream) : m_stream(std::move(stream)) {}
    QCoro::Task<void> start() override { return m_stream->start(); }
    QCoro::Task<void> stop() override { return m_stream->stop(); }
    QCoro::Task<void> updateConfiguration(QRectF sourceRect) override
    {
        return m_stream->updateConfiguration(sourceRect);
    }
    QCoro::Task<void> updateFilter(platform::RecordingFilterPlan plan,
                                   std::shared_ptr<const platform::RecordingContentSource> source) override
    {
        auto [own, ownSource] = capturePlan(std::move(plan), source);
        return m_stream->updateFilter(std::move(own), std::move(ownSource));
    }

private:
    std::shared_ptr<platform::RecordingStream> m_stream;
};

} // namespace

NumberedDisplaysCapture::NumberedDisplaysCapture(std::shared_ptr<platform::RecordingCaptureSystem> capture,
                                                 std::function<QList<QRect>()> screens)
    : m_capture(std::move(capture))
    , m_screens(std::move(screens))
{
}

NumberedDisplaysCapture::~NumberedDisplaysCapture() = default;

QList<QRect> NumberedDisplaysCapture::qtScreens()
{
    QList<QRect> frames;
    for (const QScreen* screen : QGuiApplication::screens())
        frames << screen->geometry();
    return frames;
}

QCoro::Task<platform::RecordingContent> NumberedDisplaysCapture::content()
{
    std::shared_ptr<platform::RecordingCaptureSystem> capture = m_capture;
    platform::RecordingContent content = co_await capture->content();
    auto source = std::make_shared<NumberedContentSource>();
    source->original = content;
    const QList<QRect> screens = m_screens ? m_screens() : QList<QRect>();
    QList<bool> numbered(content.displays.size(), false);
    QSet<quint32> taken;
    for (int s = 0; s < screens.size(); ++s) {
        for (int d = 0; d < content.displays.size(); ++d) {
            if (!numbered[d] && content.displays[d].frame.toAlignedRect() == screens[s]) {
                numbered[d] = true;
                const quint32 number = quint32(s + 1);
                source->displayOfNumber.insert(number, content.displays[d].id);
                content.displays[d].id = number;
                taken.insert(number);
                break;
            }
        }
    }
    quint32 next = quint32(screens.size()) + 1;
    for (int d = 0; d < content.displays.size(); ++d) {
        if (numbered[d])
            continue;
        while (taken.contains(next))
            ++next;
        source->displayOfNumber.insert(next, content.displays[d].id);
        content.displays[d].id = next;
        taken.insert(next++);
    }
    content.source = source;
    co_return content;
}

std::shared_ptr<platform::RecordingStream>
NumberedDisplaysCapture::makeStream(const platform::RecordingFilterPlan& plan,
                                    const platform::RecordingStreamConfiguration& configuration,
                                    const platform::RecordingContent& content, platform::RecordingSampleHandler handler)
{
    const auto source = std::dynamic_pointer_cast<const NumberedContentSource>(content.source);
    if (!source)
        return m_capture->makeStream(plan, configuration, content, std::move(handler));
    const auto own = capturePlan(plan, content.source).first;
    auto stream = m_capture->makeStream(own, configuration, source->original, std::move(handler));
    return stream ? std::make_shared<NumberedStream>(std::move(stream)) : nullptr;
}

std::shared_ptr<platform::RecordingStream>
NumberedDisplaysCapture::makeAudioStream(const platform::RecordingAudio& audio, const platform::RecordingContent& content,
                                         platform::RecordingSampleHandler handler)
{
    const auto source = std::dynamic_pointer_cast<const NumberedContentSource>(content.source);
    return m_capture->makeAudioStream(audio, source ? source->original : content, std::move(handler));
}

} // namespace vl::screengrabs
