#pragma once

// Text that the user types into a snippet (or a report) must arrive exactly as typed: straight
// quotes stay straight, two hyphens stay two hyphens, nothing is corrected, completed, linked or
// replaced. Qt's own text widgets never substitute by themselves; what can is the input method
// (predictive text, automatic correction and capitalisation), which follows the widget's input
// method hints. PlainTextInput::Settings records the ten substitution switches;
// here they map onto those hints, set per widget, so no other field of the window is touched.
#include <QtGlobal>
#include <Qt>

class QWidget;

namespace vl::app {

namespace PlainTextInput {

struct Settings {
    bool quotes = true;
    bool dashes = true;
    bool replacement = true;
    bool spellingCorrection = true;
    bool completion = true;
    bool links = false;
    bool data = false;
    bool spellChecking = false;
    bool grammar = false;
    bool smartInsertDelete = false;

    friend bool operator==(const Settings&, const Settings&) = default;

    // Every switch off.
    static Settings allOff() { return {false, false, false, false, false, false, false, false, false, false}; }

    // What an input method may do in a widget with these hints. The input method's predictive
    // text is what corrects, completes and replaces (quotes and dashes included); links, data
    // detection, spell and grammar checking and smart insert/delete do not exist in Qt's widgets.
    static Settings fromHints(Qt::InputMethodHints hints);
    // `base` with the hints that keep the input method to these settings.
    Qt::InputMethodHints hints(Qt::InputMethodHints base = Qt::ImhNone) const;
};

// The settings a widget's input method hints allow now.
Settings settingsOf(const QWidget& widget);
// Sets the widget's hints so that its input method keeps to `settings`.
void apply(QWidget& widget, const Settings& settings);

} // namespace PlainTextInput

} // namespace vl::app
