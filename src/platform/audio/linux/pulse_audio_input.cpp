#include "platform/audio/linux/pulse_audio_input.h"

#include <pulse/pulseaudio.h>

#include <QElapsedTimer>

#include <mutex>

namespace vl::platform {

namespace {

struct SourceCount {
    int microphones = 0;
    bool done = false;
};

void sourceListed(pa_context*, const pa_source_info* info, int end, void* data)
{
    auto* count = static_cast<SourceCount*>(data);
    if (end || !info) {
        count->done = true;
        return;
    }
    if (info->monitor_of_sink == PA_INVALID_INDEX)
        ++count->microphones;
}

pa_sample_format_t pulseFormatOf(AudioSampleType type)
{
    switch (type) {
    case AudioSampleType::int16: return PA_SAMPLE_S16LE;
    case AudioSampleType::int32: return PA_SAMPLE_S32LE;
    case AudioSampleType::float32: return PA_SAMPLE_FLOAT32LE;
    }
    return PA_SAMPLE_S16LE;
}

} // namespace

int pulseAudioMicrophoneCount(std::chrono::milliseconds deadline)
{
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return 0;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Vellumet");
    SourceCount count;
    QElapsedTimer timer;
    timer.start();
    // Never starts a server of its own: only one that runs counts.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_operation* listing = nullptr;
        while (timer.elapsed() < deadline.count()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !listing)
                listing = pa_context_get_source_info_list(context, &sourceListed, &count);
            if (count.done)
                break;
            // Waits at most a tenth of a second for the server before looking at the clock again.
            pa_mainloop_prepare(loop, 100 * 1000);
            pa_mainloop_poll(loop);
            pa_mainloop_dispatch(loop);
        }
        if (listing) {
            pa_operation_cancel(listing);
            pa_operation_unref(listing);
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return count.done ? count.microphones : 0;
}

struct PulseAudioRecording::State {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    AudioFormat format;
    qsizetype bufferBytes = 0;
    QByteArray pending;
    Deliver deliver;

    ~State()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        // What the server sent before the stop, in whole frames.
        const qsizetype whole = pending.size() - pending.size() % std::max(1, format.bytesPerFrame());
        if (whole > 0 && deliver)
            deliver(AudioBuffer{format, pending.left(whole)});
    }

    static void signal(void* data) { pa_threaded_mainloop_signal(static_cast<State*>(data)->loop, 0); }
    static void contextChanged(pa_context*, void* data) { signal(data); }
    static void streamChanged(pa_stream*, void* data) { signal(data); }
    static void readable(pa_stream* stream, size_t, void* data)
    {
        auto* state = static_cast<State*>(data);
        const void* bytes = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &length) == 0 && length > 0) {
            // A hole in the stream reads as silence.
            if (bytes)
                state->pending.append(static_cast<const char*>(bytes), qsizetype(length));
            else
                state->pending.append(qsizetype(length), '\0');
            pa_stream_drop(stream);
        }
        while (state->bufferBytes > 0 && state->pending.size() >= state->bufferBytes) {
            state->deliver(AudioBuffer{state->format, state->pending.left(state->bufferBytes)});
            state->pending.remove(0, state->bufferBytes);
        }
    }
};

PulseAudioRecording::PulseAudioRecording(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

PulseAudioRecording::~PulseAudioRecording() = default;

std::unique_ptr<PulseAudioRecording> PulseAudioRecording::start(AudioFormat format, int frames, Deliver deliver)
{
    if (!format.isUsable())
        throw AudioCaptureError("no usable audio format");
    auto state = std::make_unique<State>();
    state->format = format;
    state->bufferBytes = qsizetype(std::max(1, frames)) * format.bytesPerFrame();
    state->deliver = std::move(deliver);
    state->loop = pa_threaded_mainloop_new();
    if (!state->loop || pa_threaded_mainloop_start(state->loop) < 0)
        throw AudioCaptureError("the sound server's loop could not start");
    State* raw = state.get();
    pa_threaded_mainloop_lock(raw->loop);
    const auto fail = [raw](const char* why) {
        pa_threaded_mainloop_unlock(raw->loop);
        throw AudioCaptureError(why);
    };
    raw->context = pa_context_new(pa_threaded_mainloop_get_api(raw->loop), "Vellumet");
    if (!raw->context)
        fail("no sound server context");
    pa_context_set_state_callback(raw->context, &State::contextChanged, raw);
    if (pa_context_connect(raw->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        fail("no sound server");
    for (;;) {
        const pa_context_state_t now = pa_context_get_state(raw->context);
        if (now == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(now))
            fail("no sound server");
        pa_threaded_mainloop_wait(raw->loop);
    }
    const pa_sample_spec spec{pulseFormatOf(format.sampleType), uint32_t(format.sampleRate), uint8_t(format.channelCount)};
    raw->stream = pa_stream_new(raw->context, "Dictation", &spec, nullptr);
    if (!raw->stream)
        fail("the microphone's stream could not be made");
    pa_stream_set_state_callback(raw->stream, &State::streamChanged, raw);
    pa_stream_set_read_callback(raw->stream, &State::readable, raw);
    // Fragments of about one buffer, so that buffers come as they fill.
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(raw->bufferBytes);
    if (pa_stream_connect_record(raw->stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY) < 0)
        fail("the microphone could not start");
    for (;;) {
        const pa_stream_state_t now = pa_stream_get_state(raw->stream);
        if (now == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(now))
            fail("the microphone could not start");
        pa_threaded_mainloop_wait(raw->loop);
    }
    pa_threaded_mainloop_unlock(raw->loop);
    return std::unique_ptr<PulseAudioRecording>(new PulseAudioRecording(std::move(state)));
}

} // namespace vl::platform
