#include "framework/widgets/plain_text_input.h"

#include <QWidget>

namespace vl::app::PlainTextInput {

namespace {
// Hints that stop an input method from changing what is typed.
constexpr Qt::InputMethodHints substitutionFree = Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
} // namespace

Settings Settings::fromHints(Qt::InputMethodHints hints)
{
    const bool predictive = !hints.testFlag(Qt::ImhNoPredictiveText);
    Settings settings = allOff();
    settings.quotes = predictive;
    settings.dashes = predictive;
    settings.replacement = predictive;
    settings.spellingCorrection = predictive;
    settings.completion = predictive;
    return settings;
}

Qt::InputMethodHints Settings::hints(Qt::InputMethodHints base) const
{
    const bool anySubstitution = quotes || dashes || replacement || spellingCorrection || completion;
    if (anySubstitution)
        return base & ~substitutionFree;
    return base | substitutionFree;
}

Settings settingsOf(const QWidget& widget)
{
    return Settings::fromHints(widget.inputMethodHints());
}

void apply(QWidget& widget, const Settings& settings)
{
    widget.setInputMethodHints(settings.hints(widget.inputMethodHints()));
}

} // namespace vl::app::PlainTextInput
