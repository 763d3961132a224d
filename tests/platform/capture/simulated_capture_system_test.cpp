#include "platform/capture/host_clock.h"
#include "platform/capture/inert_recording_capture_system.h"
#include "platform/capture/simulated_capture_system.h"

#include "common/await_task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using vl::platform::AudioBuffer;
using vl::platform::AudioFormat;
using vl::platform::AudioSampleType;
using vl::platform::CapturedAudio;
using vl::platform::CapturedVideoFrame;
using vl::platform::RecordingAudio;
using vl::platform::RecordingAudioSource;
using vl::platform::RecordingContent;
using vl::platform::RecordingFailure;
using vl::platform::RecordingFailureError;
using vl::platform::RecordingFilterPlan;
using vl::platform::RecordingSampleHandler;
using vl::platform::RecordingStreamConfiguration;
using vl::platform::SimulatedCaptureSystem;
using vl::platform::SimulatedRecordingStream;

RecordingContent captureTestContent()
{
    RecordingContent content = SimulatedCaptureSystem::generatedContent({QRect(0, 0, 1280, 720), QRect(1280, 0, 800, 600)});
    content.windows.append({7, QRectF(100, 100, 400, 300), 0, 42, false, true});
    content.applicationProcessIDs = {42};
    return content;
}

RecordingStreamConfiguration captureTestConfiguration()
{
    RecordingStreamConfiguration configuration;
    configuration.pixelWidth = 320;
    configuration.pixelHeight = 180;
    configuration.sourceRect = QRectF(0, 0, 1280, 720);
    return configuration;
}

RecordingFailure failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RecordingFailureError& error) {
        return error.failure();
    }
    ADD_FAILURE() << "no failure thrown";
    return RecordingFailure::noFootage;
}

TEST(RecordingFailureCoding, RawValuesRoundTripAndUnknownTextFails)
{
    for (RecordingFailure failure : vl::platform::allCasesOf(RecordingFailure{}))
        EXPECT_EQ(vl::platform::recordingFailureFromString(toString(failure)), failure);
    EXPECT_EQ(toString(RecordingFailure::stoppedByMacOS), "stoppedByMacOS");
    EXPECT_EQ(vl::platform::recordingFailureFromString(u"noFootage"), RecordingFailure::noFootage);
    EXPECT_FALSE(vl::platform::recordingFailureFromString(u"NoFootage"));
    EXPECT_FALSE(vl::platform::recordingAudioSourceFromString(u"Microphone"));
    EXPECT_FALSE(vl::platform::recordingAudioSourceFromString(u""));
    EXPECT_EQ(vl::platform::captureFailure(std::make_exception_ptr(RecordingFailureError(RecordingFailure::targetUnavailable))),
              RecordingFailure::targetUnavailable);
    EXPECT_EQ(vl::platform::captureFailure(std::make_exception_ptr(std::runtime_error("x"))), RecordingFailure::captureFailed);
}

TEST(RecordingAudioSources, MicrophoneComesFirst)
{
    EXPECT_TRUE((RecordingAudio{false, false}.sources().isEmpty()));
    EXPECT_EQ((RecordingAudio{true, true}.sources()),
              (QList<RecordingAudioSource>{RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}));
    EXPECT_EQ((RecordingAudio{false, true}.sources()), (QList<RecordingAudioSource>{RecordingAudioSource::systemAudio}));
}

TEST(HostClock, MonotonicSecondsAndManualClock)
{
    const double a = vl::platform::hostTimeNow();
    const double b = vl::platform::hostTimeNow();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
    vl::platform::ManualHostClock clock(10);
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(clock.now(), 10.5);
    clock.set(3);
    EXPECT_DOUBLE_EQ(clock.now(), 3);
}

TEST(InertCaptureSystem, FailsEveryRequestAndKnowsNothing)
{
    vl::platform::InertRecordingCaptureSystem inert;
    EXPECT_EQ(failureOf([&] { vl::test::awaitTask(inert.content()); }), RecordingFailure::captureFailed);
    EXPECT_EQ(failureOf([&] { inert.makeStream({}, {}, {}, {}); }), RecordingFailure::captureFailed);
    EXPECT_EQ(failureOf([&] { inert.makeAudioStream({true, true}, {}, {}); }), RecordingFailure::captureFailed);
    EXPECT_FALSE(inert.windowFrame(3));
    EXPECT_TRUE(inert.ownWindowNumbers().isEmpty());
    EXPECT_EQ(inert.interfaceWindows(), vl::platform::RecordingInterfaceWindows{});
    EXPECT_FALSE(inert.isWindowOnScreen(3));
}

TEST(SimulatedCaptureSystem, ContentCarriesASourceThatFiltersAreCheckedAgainst)
{
    SimulatedCaptureSystem system;
    system.setContent(captureTestContent());
    const RecordingContent content = vl::test::awaitTask(system.content());
    ASSERT_TRUE(content.source);
    EXPECT_EQ(content.displays.size(), 2);
    EXPECT_EQ(content.displays[1].id, 2u);
    EXPECT_EQ(content.displays[1].frame, QRectF(1280, 0, 800, 600));

    struct Case {
        RecordingFilterPlan plan;
        std::optional<RecordingFailure> failure;
    };
    const Case cases[] = {
        {RecordingFilterPlan::display(1, std::nullopt, {}), std::nullopt},
        {RecordingFilterPlan::display(1, 42, {99}), std::nullopt}, // excepted windows need not be listed
        {RecordingFilterPlan::display(9, std::nullopt, {}), RecordingFailure::targetUnavailable},
        {RecordingFilterPlan::displayExcluding(1, {7}), std::nullopt},
        {RecordingFilterPlan::displayExcluding(1, {7, 8}), RecordingFailure::targetUnavailable},
        {RecordingFilterPlan::includingWindows(1, {}), RecordingFailure::targetUnavailable},
        {RecordingFilterPlan::includingWindows(2, {7}), std::nullopt},
    };
    for (const Case& item : cases) {
        std::optional<RecordingFailure> failure;
        try {
            system.makeStream(item.plan, captureTestConfiguration(), content, {});
        } catch (const RecordingFailureError& error) {
            failure = error.failure();
        }
        EXPECT_EQ(failure, item.failure) << int(item.plan.kind) << " display " << item.plan.displayID;
    }
    EXPECT_EQ(system.videoStreams().size(), 4);
    EXPECT_EQ(system.contentRequests(), 1);

    system.setContentFailure(RecordingFailure::screenRecordingDenied);
    EXPECT_EQ(failureOf([&] { vl::test::awaitTask(system.content()); }), RecordingFailure::screenRecordingDenied);
}

TEST(SimulatedCaptureSystem, FilterPlansAreSortedWithoutDuplicates)
{
    EXPECT_EQ(RecordingFilterPlan::includingWindows(1, {9, 3, 9, 5}).windows, (QList<quint32>{3, 5, 9}));
    EXPECT_EQ(RecordingFilterPlan::display(1, 4, {8, 2}).windows, (QList<quint32>{2, 8}));
    EXPECT_NE(RecordingFilterPlan::display(1, 4, {}), RecordingFilterPlan::display(1, std::nullopt, {}));
}

TEST(SimulatedCaptureSystem, StreamsDeliverOnlyWhileRunningAndOwnStopsAreNotReported)
{
    SimulatedCaptureSystem system;
    system.setContent(captureTestContent());
    system.setSceneChanges({5.0});
    const RecordingContent content = vl::test::awaitTask(system.content());

    std::atomic<int> frames = 0;
    std::atomic<int> stops = 0;
    QImage lastImage;
    double lastTime = 0;
    RecordingSampleHandler handler;
    handler.video = [&](const CapturedVideoFrame& frame) {
        ++frames;
        lastImage = frame.image;
        lastTime = frame.hostTime;
    };
    handler.stopped = [&](RecordingFailure) { ++stops; };
    auto stream = std::dynamic_pointer_cast<SimulatedRecordingStream>(
        system.makeStream(RecordingFilterPlan::display(1, std::nullopt, {}), captureTestConfiguration(), content, handler));
    ASSERT_TRUE(stream);

    EXPECT_FALSE(stream->deliverVideo(1.0));
    vl::test::awaitTask(stream->start());
    ASSERT_TRUE(stream->deliverVideo(4.0));
    EXPECT_EQ(lastImage.size(), QSize(320, 180));
    EXPECT_EQ(lastTime, 4.0);
    const QImage before = lastImage;
    // A thread of its own, as a capture queue delivers.
    std::thread([&] { stream->deliverVideo(6.0); }).join();
    EXPECT_EQ(frames, 2);
    EXPECT_NE(lastImage, before) << "the scene changes at 5 s";

    vl::test::awaitTask(stream->stop());
    EXPECT_FALSE(stream->deliverVideo(7.0));
    EXPECT_FALSE(stream->stopBySystem(RecordingFailure::stoppedByMacOS));
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(frames, 2);
}

TEST(SimulatedCaptureSystem, SystemStopsAreReportedOnceAndScriptedFailuresThrowInOrder)
{
    SimulatedCaptureSystem system;
    system.setContent(captureTestContent());
    const RecordingContent content = vl::test::awaitTask(system.content());
    QList<RecordingFailure> stops;
    RecordingSampleHandler handler;
    handler.stopped = [&](RecordingFailure failure) { stops.append(failure); };

    system.failNextMakeStream(RecordingFailure::captureFailed);
    EXPECT_EQ(failureOf([&] { system.makeStream(RecordingFilterPlan::display(1, std::nullopt, {}), {}, content, handler); }),
              RecordingFailure::captureFailed);
    auto stream = std::dynamic_pointer_cast<SimulatedRecordingStream>(
        system.makeStream(RecordingFilterPlan::display(1, std::nullopt, {}), captureTestConfiguration(), content, handler));
    stream->failNext(SimulatedRecordingStream::Operation::updateFilter, RecordingFailure::captureFailed);
    vl::test::awaitTask(stream->start());
    EXPECT_EQ(failureOf([&] { vl::test::awaitTask(stream->updateFilter(RecordingFilterPlan::displayExcluding(1, {7}), content.source)); }),
              RecordingFailure::captureFailed);
    vl::test::awaitTask(stream->updateFilter(RecordingFilterPlan::displayExcluding(1, {7}), content.source));
    vl::test::awaitTask(stream->updateConfiguration(QRectF(10, 10, 100, 50)));
    EXPECT_EQ(stream->plan(), RecordingFilterPlan::displayExcluding(1, {7}));
    EXPECT_EQ(stream->configuration().sourceRect, QRectF(10, 10, 100, 50));
    EXPECT_EQ(stream->configuration().pixelWidth, 320);
    using Op = SimulatedRecordingStream::Operation;
    EXPECT_EQ(stream->calls(), (QList<SimulatedRecordingStream::Call>{
                                   {Op::start, false}, {Op::updateFilter, true}, {Op::updateFilter, false},
                                   {Op::updateConfiguration, false}}));

    EXPECT_TRUE(stream->stopBySystem(RecordingFailure::stoppedByMacOS));
    EXPECT_FALSE(stream->stopBySystem(RecordingFailure::captureFailed));
    EXPECT_EQ(stops, QList<RecordingFailure>{RecordingFailure::stoppedByMacOS});
    EXPECT_FALSE(stream->deliverVideo(3.0));
}

TEST(SimulatedCaptureSystem, AudioStreamDeliversOnlyItsSources)
{
    SimulatedCaptureSystem system;
    system.setContent(captureTestContent());
    const RecordingContent content = vl::test::awaitTask(system.content());
    QList<RecordingAudioSource> delivered;
    RecordingSampleHandler handler;
    handler.audio = [&](const CapturedAudio& audio, RecordingAudioSource source) {
        delivered.append(source);
        EXPECT_NEAR(audio.duration(), 0.01, 1e-9);
    };
    auto stream = std::dynamic_pointer_cast<SimulatedRecordingStream>(system.makeAudioStream({true, false}, content, handler));
    ASSERT_TRUE(stream);
    vl::test::awaitTask(stream->start());
    AudioBuffer buffer{AudioFormat{48000, 1, AudioSampleType::float32}, QByteArray(480 * 4, 0)};
    EXPECT_TRUE(stream->deliverAudio(RecordingAudioSource::microphone, buffer, 2.0));
    EXPECT_FALSE(stream->deliverAudio(RecordingAudioSource::systemAudio, buffer, 2.0));
    EXPECT_EQ(delivered, QList<RecordingAudioSource>{RecordingAudioSource::microphone});

    EXPECT_EQ(failureOf([&] { system.makeAudioStream({true, false}, RecordingContent{}, handler); }),
              RecordingFailure::targetUnavailable);
}

TEST(SimulatedCaptureSystem, WindowQuestionsFollowTheScript)
{
    SimulatedCaptureSystem system;
    system.setContent(captureTestContent());
    EXPECT_EQ(system.windowFrame(7), QRectF(100, 100, 400, 300));
    EXPECT_FALSE(system.windowFrame(8));
    system.setWindowFrame(7, QRectF(200, 100, 400, 300));
    EXPECT_EQ(system.windowFrame(7), QRectF(200, 100, 400, 300));
    EXPECT_EQ(system.isWindowOnScreen(7), true);
    EXPECT_EQ(system.isWindowOnScreen(8), false);
    system.setWindowOnScreen(8, std::nullopt);
    EXPECT_EQ(system.isWindowOnScreen(8), std::nullopt);
    system.setOwnWindowNumbers({3, 4});
    system.setInterfaceWindows({{3}, {4}});
    EXPECT_EQ(system.ownWindowNumbers(), (QSet<quint32>{3, 4}));
    EXPECT_EQ(system.interfaceWindows().controls, QSet<quint32>{3});
}

} // namespace
