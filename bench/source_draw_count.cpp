// The source's own pace for bench/recorder_side_by_side.sh: how many times a second the screen of
// DISPLAY was drawn, from the server's DAMAGE reports on the root (each report taken at once, so
// that the next drawing reports again). A recorder cannot show more distinct pictures than the
// source drew; on a busy machine the source itself falls short of its rate.
//
//   source_draw_count SECONDS
//
// prints "source draws N in S s = R a second".
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <poll.h>

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server\n");
        return 69;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present) {
        std::fprintf(stderr, "no DAMAGE\n");
        return 69;
    }
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_damage_damage_t watched = xcb_generate_id(c);
    xcb_damage_create(c, watched, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(c);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long draws = 0;
    while (Clock::now() < end) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == damage->first_event + XCB_DAMAGE_NOTIFY) {
                ++draws;
                xcb_damage_subtract(c, watched, XCB_NONE, XCB_NONE);
                xcb_flush(c);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd descriptor{xcb_get_file_descriptor(c), POLLIN, 0};
        if (left > 0)
            ::poll(&descriptor, 1, int(left));
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("source draws %ld in %.1f s = %.2f a second\n", draws, elapsed, double(draws) / elapsed);
    xcb_disconnect(c);
    return 0;
}
