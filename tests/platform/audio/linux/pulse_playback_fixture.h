#pragma once

// Playback through Qt Multimedia against a private PulseAudio server: the server, the backend the
// program picks, and a short tone to play. Each test file runs in a process of its own, as Qt
// keeps its first sound server connection for the life of the process.
#include "platform/audio/audio_engine.h"
#include "platform/audio/linux/pulse_server_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::test {

class PulsePlaybackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!pulse.start())
            GTEST_SKIP() << "pulseaudio could not start here";
        vl::platform::selectMediaBackend();
        tone = toneFile(folder.path());
    }

    PulseServer pulse;
    QTemporaryDir folder;
    QString tone;
};

} // namespace vl::test
