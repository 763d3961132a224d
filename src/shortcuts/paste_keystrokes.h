#pragma once

// The production key operations of the text paster on Linux: the paste chord and Delete presses
// posted through the desktop's key poster (XTest on X11), which marks them in the synthetic-event
// ledger so the program's own keyboard monitors know them as its own.
//
// The paste chord is Command-V in the stored form, which the poster sends as Ctrl+V. Terminals
// take Ctrl+V as a literal-next key and paste with a chord of their own; they are recognised by
// the window class of the front application, in the one table of paste_keystrokes.cpp.
#include "platform/input/input_modifiers.h"
#include "platform/input/key_poster.h"
#include "platform/workspace/running_application.h"

#include <functional>
#include <optional>

namespace vl::shortcuts {

struct PasteChord {
    quint16 keyCode = 0; // macOS virtual key code
    platform::InputModifiers modifiers;
    friend bool operator==(const PasteChord&, const PasteChord&) = default;
};

class PasteKeystrokes {
public:
    using TrustCheck = std::function<bool()>;
    using FrontApplication = std::function<std::optional<platform::RunningApplication>()>;

    // Command-V: Ctrl+V once posted.
    static const PasteChord standardChord;

    // `poster` must outlive this. `isTrusted`: whether the desktop takes injected keys at all
    // (X11: the server offers XTest). `frontApplication` (may be empty) names the application
    // the keys will reach.
    PasteKeystrokes(platform::KeyPoster& poster, TrustCheck isTrusted, FrontApplication frontApplication);

    // Posts the paste chord of the front application. Throws TextPasteFailure:
    // accessibilityRequired when not trusted, keystrokeUnavailable when the poster posted nothing.
    void postPasteChord() const;
    // Posts `count` Delete presses (none below 1, after the same trust check). Throws as above;
    // presses posted before a failing one stay posted.
    void postBackspaces(int count) const;

    // The chord that pastes into the application: the terminal's own chord for a known terminal,
    // Command-V otherwise (also with no application in front).
    static PasteChord pasteChord(const std::optional<platform::RunningApplication>& application);
    // The terminal-table chord for the application's window class or instance, case-insensitive.
    static std::optional<PasteChord> terminalChord(const platform::RunningApplication& application);

private:
    void requireTrust() const;

    platform::KeyPoster& m_poster;
    TrustCheck m_isTrusted;
    FrontApplication m_frontApplication;
};

} // namespace vl::shortcuts
