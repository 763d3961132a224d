// A sound server that starts after the program: before it, no microphone; once its socket shows,
// the permission system says so, the microphone is found and what its pipe source carries is
// recorded. Qt Multimedia is never asked here (it would keep what it saw first for the process).
#include "platform/audio/linux/pulse_audio_input.h"
#include "common/test_support.h"
#include "platform/audio/linux/pulse_server_fixture.h"
#include "platform/permissions/linux/linux_permission_system.h"

#include <QFile>

#include <gtest/gtest.h>

#include <mutex>

using namespace vl::platform;
using vl::test::waitUntil;

TEST(PulseLateServerTest, AServerThatStartsLaterIsWatchedFoundAndRecorded)
{
    VL_REQUIRE_PACKAGE(vl::test::PulseServer::installed(), "pulseaudio pulseaudio-utils", "PulseAudio, the sound server,");
    vl::test::PulseServer pulse;
    qputenv("PULSE_SERVER", ("unix:" + pulse.socket()).toUtf8());
    EXPECT_EQ(pulseAudioMicrophoneCount(), 0) << "no server yet";
    LinuxPermissionSystem permissions;
    int changes = 0;
    permissions.watchChanges([&changes] { ++changes; });

    ASSERT_TRUE(pulse.start()) << "the private PulseAudio server did not start";
    EXPECT_TRUE(waitUntil([&] { return changes >= 1; }, std::chrono::seconds(20))) << "the socket's arrival was not seen";
    EXPECT_GE(pulseAudioMicrophoneCount(), 1);

    QFile raw("/usr/share/pocketsphinx/test/data/goforward.raw");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray speech = raw.readAll();
    std::mutex mutex;
    QByteArray recorded;
    int shortBuffers = 0;
    auto recording = PulseAudioRecording::start(AudioFormat{16000, 1, AudioSampleType::int16}, 1024,
                                                [&](const AudioBuffer& buffer) {
                                                    std::lock_guard lock(mutex);
                                                    recorded += buffer.bytes;
                                                    shortBuffers += buffer.frameLength() != 1024 ? 1 : 0;
                                                });
    std::thread feeder = pulse.feed(speech);
    const bool all = waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return recorded.size() >= speech.size() - 2048;
        },
        std::chrono::seconds(30));
    feeder.join();
    recording.reset();
    EXPECT_TRUE(all);
    std::lock_guard lock(mutex);
    EXPECT_LE(shortBuffers, 1) << "1024-frame buffers; the last one may be shorter";
    EXPECT_TRUE(recorded.contains(speech.mid(40000, 8000))) << "what went into the pipe was recorded";
}

TEST(PulseLateServerTest, TheSocketFollowsTheEnvironment)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/1000"));
    EXPECT_EQ(LinuxPermissionSystem::soundServerSocket(environment), QStringLiteral("/run/user/1000/pulse/native"));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("tcp:host unix:/tmp/p/pulse.sock"));
    EXPECT_EQ(LinuxPermissionSystem::soundServerSocket(environment), QStringLiteral("/tmp/p/pulse.sock"));
}
