#pragma once

// Replies of the X server, owned: xcb hands each reply over to be released with free(). Shared by
// the X11 backends so that each does not grow its own copy of these helpers.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vl::platform::xcb {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

// The atom of a name, made when missing; XCB_ATOM_NONE when the server did not answer.
inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    const auto reply = own(xcb_intern_atom_reply(c, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace vl::platform::xcb
