#pragma once

// Fontconfig at the end of the process. Qt's font database, destroyed with the application object,
// frees fontconfig's current configuration by asking for it, and asking loads it first: a program
// that drew no text in its session (a start straight into the tray, quit from there) read every
// configuration file and the font caches on its way out. Handing fontconfig an empty configuration
// in its place leaves Qt an empty one to free.
namespace vl::platform {

// Once the event loop has ended and nothing draws text any more, before the application object
// goes. A configuration that is in use (text was drawn) is freed here instead of by Qt.
void releaseFontConfigurationAtExit();

} // namespace vl::platform
