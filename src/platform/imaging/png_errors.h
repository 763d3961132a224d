#pragma once

// libpng's error and warning handlers for our reader and writer: an error jumps back to the
// setjmp of the call that is under way (which then fails cleanly), a warning says nothing.
#include <png.h>

namespace vl::platform::png_errors {

inline void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

inline void quiet(png_structp, png_const_charp) {}

} // namespace vl::platform::png_errors
