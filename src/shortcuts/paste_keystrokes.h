#pragma once

// The production key operations of the text paster on Linux: the paste chord and Delete presses
// posted through the desktop's key poster (XTest on X11), which marks them in the synthetic-event
// ledger so the program's own keyboard monitors know them as its own.
//
// The paste chord is Command-V in the stored form, which the poster sends as Ctrl+V. Terminals
// take Ctrl+V as a literal-next key and paste with a chord of their own; they are recognised by
// the window class of the front application, in the one table of paste_keystrokes.cpp. A terminal
// with no key that pastes the clipboard (a default xterm) or one whose key is not known pastes
// with Shift+Insert, which X terminals bind to the primary selection: the clipboard's contents
// are offered as that selection too before the chord goes.
//
// The poster may hold keys back while the user still holds a modifier; whenPosted tells when
// what was asked for has gone out.
#include "platform/input/input_modifiers.h"
#include "platform/input/key_poster.h"
#include "platform/workspace/running_application.h"

#include <functional>
#include <optional>

namespace vl::shortcuts {

struct PasteChord {
    quint16 keyCode = 0; // macOS virtual key code
    platform::InputModifiers modifiers;
    // The window pastes the primary selection with this chord, not the clipboard.
    bool pastesSelection = false;
    friend bool operator==(const PasteChord&, const PasteChord&) = default;
};

class PasteKeystrokes {
public:
    using TrustCheck = std::function<bool()>;
    using FrontApplication = std::function<std::optional<platform::RunningApplication>()>;
    // Offers the clipboard's contents as the primary selection too; false when it could not.
    using SelectionOffer = std::function<bool()>;

    // Command-V: Ctrl+V once posted.
    static const PasteChord standardChord;

    // `poster` must outlive this. `isTrusted`: whether the desktop takes injected keys at all
    // (X11: the server offers XTest). `frontApplication` (may be empty) names the application
    // the keys will reach. `offerSelection` (may be empty: no primary selection) serves the
    // windows that paste that selection.
    PasteKeystrokes(platform::KeyPoster& poster, TrustCheck isTrusted, FrontApplication frontApplication,
                    SelectionOffer offerSelection = {});

    // Posts the paste chord of the front application. Throws TextPasteFailure:
    // accessibilityRequired when not trusted, keystrokeUnavailable when the poster posted nothing
    // or a window that pastes the primary selection could not be offered the clipboard's contents.
    void postPasteChord() const;
    // Whether a paste into the front application can arrive: what its chord needs is at hand.
    bool canPaste() const;
    // Runs `done` once every key asked for so far has gone out (see the poster).
    void whenPosted(std::function<void()> done) const { m_poster.whenPosted(std::move(done)); }
    // Runs `ready` once keys asked for then would go out at once (see the poster).
    void whenReadyToType(std::function<void()> ready) const { m_poster.whenReadyToType(std::move(ready)); }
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
    SelectionOffer m_offerSelection;
};

} // namespace vl::shortcuts
