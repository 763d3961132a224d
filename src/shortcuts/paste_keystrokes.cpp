#include "shortcuts/paste_keystrokes.h"

#include "shortcuts/text_paste_error.h"

#include "platform/input/mac_key_code.h"
#include "support/log.h"

#include <array>

namespace vl::shortcuts {

namespace {

using platform::InputModifier;
namespace K = platform::MacKeyCode;

// Command is posted as Ctrl and Option as Alt (see the key translation table).
constexpr PasteChord ctrlShiftV{K::v, InputModifier::command | InputModifier::shift};
// Shift+Insert: the key of the Help key's place is posted as Insert.
constexpr PasteChord shiftInsert{K::help, InputModifier::shift, true};

struct TerminalEntry {
    const char* windowClass; // WM_CLASS class or instance, lower-case
    PasteChord chord;
};

// Terminals and the chord that pastes into them. A default xterm has no key that pastes the
// clipboard, and the rxvt family's clipboard key depends on its build and extensions: each pastes
// the primary selection with Shift+Insert, which then holds the clipboard's contents too.
constexpr std::array terminals{
    TerminalEntry{"xterm", shiftInsert},
    TerminalEntry{"uxterm", shiftInsert},
    TerminalEntry{"urxvt", shiftInsert},
    TerminalEntry{"rxvt", shiftInsert},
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

// A terminal the table does not know, by its name ("mlterm", "Deepin-terminal",
// "org.kde.konsole"): Ctrl+V types a literal next key there, and whether Ctrl+Shift+V pastes is
// not known; X terminals paste a selection with Shift+Insert.
bool namesATerminal(const QString& name)
{
    const QString lowered = name.toLower();
    return lowered.endsWith(QLatin1String("term")) || lowered.contains(QLatin1String("terminal"))
           || lowered.endsWith(QLatin1String("konsole")) || lowered.endsWith(QLatin1String("console"));
}

} // namespace

const PasteChord PasteKeystrokes::standardChord{K::v, InputModifier::command};

PasteKeystrokes::PasteKeystrokes(platform::KeyPoster& poster, TrustCheck isTrusted, FrontApplication frontApplication,
                                 SelectionOffer offerSelection)
    : m_poster(poster)
    , m_isTrusted(std::move(isTrusted))
    , m_frontApplication(std::move(frontApplication))
    , m_offerSelection(std::move(offerSelection))
{
}

bool PasteKeystrokes::canPaste() const
{
    if (!m_isTrusted || !m_isTrusted())
        return false;
    const std::optional<platform::RunningApplication> front =
        m_frontApplication ? m_frontApplication() : std::optional<platform::RunningApplication>();
    return !pasteChord(front).pastesSelection || m_offerSelection;
}

void PasteKeystrokes::postPasteChord() const
{
    requireTrust();
    const std::optional<platform::RunningApplication> front =
        m_frontApplication ? m_frontApplication() : std::optional<platform::RunningApplication>();
    const PasteChord chord = pasteChord(front);
    // Which keys pasted, for whoever follows a paste that did not arrive.
    static const support::Log log(QStringLiteral("text-paster"));
    log.info(QStringLiteral("paste chord terminal=%1 selection=%2 class=%3")
                 .arg(chord == standardChord ? QStringLiteral("false") : QStringLiteral("true"),
                      chord.pastesSelection ? QStringLiteral("true") : QStringLiteral("false"),
                      front ? support::privateValue(front->windowClass) : QStringLiteral("none")));
    if (chord.pastesSelection && (!m_offerSelection || !m_offerSelection())) {
        log.error(QStringLiteral("paste selection not offered"));
        throw TextPasteFailure(TextPasteError::keystrokeUnavailable);
    }
    if (!m_poster.postKeyChord(chord.keyCode, chord.modifiers))
        throw TextPasteFailure(TextPasteError::keystrokeUnavailable);
}

void PasteKeystrokes::postBackspaces(int count) const
{
    requireTrust();
    // Delete presses erase what the user typed before a paste that replaces it: none unless that
    // paste can arrive.
    if (count > 0 && !canPaste())
        throw TextPasteFailure(TextPasteError::keystrokeUnavailable);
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
    for (const QString& name : {application.windowClass, application.windowInstance, application.executableName}) {
        if (const auto chord = lookUp(name))
            return chord;
    }
    for (const QString& name : {application.windowClass, application.windowInstance, application.executableName}) {
        if (namesATerminal(name))
            return shiftInsert;
    }
    return std::nullopt;
}

void PasteKeystrokes::requireTrust() const
{
    if (!m_isTrusted || !m_isTrusted())
        throw TextPasteFailure(TextPasteError::accessibilityRequired);
}

} // namespace vl::shortcuts
