#include "shortcuts/paste_keystrokes.h"

#include "shortcuts/text_paste_error.h"

#include "platform/input/mac_key_code.h"

#include <array>

namespace vl::shortcuts {

namespace {

using platform::InputModifier;
namespace K = platform::MacKeyCode;

// Command is posted as Ctrl and Option as Alt (see the key translation table).
constexpr PasteChord ctrlShiftV{K::v, InputModifier::command | InputModifier::shift};
constexpr PasteChord ctrlAltV{K::v, InputModifier::command | InputModifier::option};

struct TerminalEntry {
    const char* windowClass; // WM_CLASS class or instance, lower-case
    PasteChord chord;
};

// Terminals and the chord that pastes the clipboard into them. rxvt-unicode binds Ctrl+Alt+V;
// xterm has no clipboard-paste key by default, and Ctrl+Shift+V is the one users and distributions
// add.
constexpr std::array terminals{
    TerminalEntry{"xterm", ctrlShiftV},
    TerminalEntry{"urxvt", ctrlAltV},
    TerminalEntry{"rxvt", ctrlAltV},
    TerminalEntry{"gnome-terminal", ctrlShiftV},
    TerminalEntry{"gnome-terminal-server", ctrlShiftV},
    TerminalEntry{"org.gnome.console", ctrlShiftV},
    TerminalEntry{"kgx", ctrlShiftV},
    TerminalEntry{"konsole", ctrlShiftV},
    TerminalEntry{"yakuake", ctrlShiftV},
    TerminalEntry{"kitty", ctrlShiftV},
    TerminalEntry{"alacritty", ctrlShiftV},
    TerminalEntry{"foot", ctrlShiftV},
    TerminalEntry{"footclient", ctrlShiftV},
    TerminalEntry{"tilix", ctrlShiftV},
    TerminalEntry{"terminator", ctrlShiftV},
    TerminalEntry{"xfce4-terminal", ctrlShiftV},
    TerminalEntry{"st", ctrlShiftV},
    TerminalEntry{"st-256color", ctrlShiftV},
    TerminalEntry{"wezterm", ctrlShiftV},
    TerminalEntry{"org.wezfurlong.wezterm", ctrlShiftV},
    TerminalEntry{"lxterminal", ctrlShiftV},
    TerminalEntry{"mate-terminal", ctrlShiftV},
    TerminalEntry{"qterminal", ctrlShiftV},
    TerminalEntry{"terminology", ctrlShiftV},
    TerminalEntry{"guake", ctrlShiftV},
    TerminalEntry{"tilda", ctrlShiftV},
    TerminalEntry{"sakura", ctrlShiftV},
};

std::optional<PasteChord> lookUp(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QString lowered = name.toLower();
    for (const TerminalEntry& entry : terminals) {
        if (lowered == QLatin1String(entry.windowClass))
            return entry.chord;
    }
    return std::nullopt;
}

} // namespace

const PasteChord PasteKeystrokes::standardChord{K::v, InputModifier::command};

PasteKeystrokes::PasteKeystrokes(platform::KeyPoster& poster, TrustCheck isTrusted, FrontApplication frontApplication)
    : m_poster(poster)
    , m_isTrusted(std::move(isTrusted))
    , m_frontApplication(std::move(frontApplication))
{
}

void PasteKeystrokes::postPasteChord() const
{
    requireTrust();
    const PasteChord chord =
        pasteChord(m_frontApplication ? m_frontApplication() : std::optional<platform::RunningApplication>());
    if (!m_poster.postKeyChord(chord.keyCode, chord.modifiers))
        throw TextPasteFailure(TextPasteError::keystrokeUnavailable);
}

void PasteKeystrokes::postBackspaces(int count) const
{
    requireTrust();
    for (int index = 0; index < count; ++index) {
        if (!m_poster.postKeyChord(K::deleteKey, {}))
            throw TextPasteFailure(TextPasteError::keystrokeUnavailable);
    }
}

PasteChord PasteKeystrokes::pasteChord(const std::optional<platform::RunningApplication>& application)
{
    if (application) {
        if (const auto chord = terminalChord(*application))
            return *chord;
    }
    return standardChord;
}

std::optional<PasteChord> PasteKeystrokes::terminalChord(const platform::RunningApplication& application)
{
    if (const auto chord = lookUp(application.windowClass))
        return chord;
    return lookUp(application.windowInstance);
}

void PasteKeystrokes::requireTrust() const
{
    if (!m_isTrusted || !m_isTrusted())
        throw TextPasteFailure(TextPasteError::accessibilityRequired);
}

} // namespace vl::shortcuts
