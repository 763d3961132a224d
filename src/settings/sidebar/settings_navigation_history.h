#pragma once

// The settings window behaves like a small browser: every page the user opens is recorded, Back
// and Forward walk the record, and the latest explicit choice is offered to the root view to be
// remembered as the last settings page.
//
// SettingsNavigationHistory is that record, a plain value owned by the root view. Sections are
// compared by launch token throughout. The stacks have no length limit and may hold a section
// more than once: a user clicks through at most a few hundred pages in one opening of the window,
// and the record is rebuilt every time the window comes on screen.
//
// SettingsEscapeCloser makes Escape close the window it sits in, but only when the key would
// otherwise mean nothing: sheets, modal windows, key claims of our own windows, shortcut
// recorders and text fields that still hold text keep it.
#include "core/settings_section.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace vl::settings {

struct SettingsNavigationHistory {
    core::SettingsSection selection;
    std::vector<core::SettingsSection> backStack;    // oldest first; Back returns to the last
    std::vector<core::SettingsSection> forwardStack; // Forward returns to the last
    // The resolved section of the latest explicit navigation; empty until the first one.
    std::optional<core::SettingsSection> chosenPage;

    SettingsNavigationHistory() = default;
    explicit SettingsNavigationHistory(core::SettingsSection selection,
                                       std::optional<core::SettingsSection> chosenPage = std::nullopt)
        : selection(std::move(selection))
        , chosenPage(std::move(chosenPage))
    {
    }

    // Sections compare by launch token, so this compares the histories' tokens.
    friend bool operator==(const SettingsNavigationHistory&, const SettingsNavigationHistory&) = default;

    bool canGoBack() const { return !backStack.empty(); }
    bool canGoForward() const { return !forwardStack.empty(); }

    // The pages in the order they were visited: backStack, selection, forwardStack reversed.
    std::vector<core::SettingsSection> timeline() const;

    // Navigates to `section`. Choosing the page already selected changes no stack; it only
    // records the choice.
    void select(const core::SettingsSection& section);
    void goBack();
    void goForward();
    // Once the "Update Available" entry has left the sidebar: every "updateAvailable" entry
    // becomes the changelog it stood for, and equal neighbours of the timeline merge into one.
    // chosenPage stays. A history without such an entry is left as it is.
    void resolveUpdateAvailable();
};

class SettingsEscapeCloser : public QWidget {
    Q_OBJECT

public:
    enum class Decision {
        leave,   // the event goes on as usual
        dismiss, // an open replace question of a shortcut recorder is closed; the event stops
        close,   // the window closes; the event stops
    };

    // What else in the application may want Escape. Every member is optional: a missing one
    // answers "no" (and dismissing does nothing).
    struct Claims {
        // One of our own windows claimed this key for a handler of its own.
        std::function<bool(int key, Qt::KeyboardModifiers modifiers)> isKeyClaimed;
        // A shortcut recorder is capturing keys (it treats Escape as cancel).
        std::function<bool()> isRecorderCapturing;
        // A recorder asks whether to take a shortcut away from its owner.
        std::function<bool()> isReplacementQuestionShown;
        std::function<void()> dismissReplacementQuestions;
    };

    // Watches the application's key presses while it sits in a window (that is, has a parent).
    // Place it once in the settings window; it takes no space and draws nothing.
    explicit SettingsEscapeCloser(QWidget* parent = nullptr, Claims claims = {});
    ~SettingsEscapeCloser() override;

    // The decision for a key press delivered to `receiver`, for the window this closer is in.
    // `capsLock` stands for the Caps Lock state, which Qt keeps out of its modifiers.
    Decision decideEscape(const QKeyEvent& event, const QObject* receiver, bool capsLock) const;

    // The window whose Escape this closer handles; null while it has no parent.
    QWidget* closingWindow() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Claims m_claims;
};

} // namespace vl::settings
