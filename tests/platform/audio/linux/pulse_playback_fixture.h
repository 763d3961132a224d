#pragma once

// Playback through Qt Multimedia against a private PulseAudio server: the server, the backend the
// program picks, and a short tone to play. Each test file runs in a process of its own, as Qt
// keeps its first sound server connection for the life of the process.
#include "platform/audio/audio_engine.h"
#include "common/test_support.h"
#include "platform/audio/linux/pulse_server_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::test {

class PulsePlaybackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_PACKAGE(PulseServer::installed(), "pulseaudio pulseaudio-utils", "PulseAudio, the sound server,");
        ASSERT_TRUE(pulse.start()) << "the private PulseAudio server did not start";
        vl::platform::selectMediaBackend();
        tone = toneFile(folder.path());
    }

    PulseServer pulse;
    QTemporaryDir folder;
    QString tone;
};

} // namespace vl::test
