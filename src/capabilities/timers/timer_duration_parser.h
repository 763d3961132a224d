#pragma once

// Reads a typed countdown: "5m", "1h30m", "tea 25", "1:30", "for 10 minutes". The duration is a
// run of at most six words at the start or the end of the text (the longest run wins, the start
// before the end at equal length); the other words become the timer's name. A bare number is
// minutes. Pure: no state, no settings, any thread. The 24-hour limit belongs to the callers.
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::timers {

class TimerDurationParser {
public:
    TimerDurationParser() = delete;

    struct Parsed {
        // Whole seconds, at least 1.
        double duration = 0;
        // Never empty when present; keeps the letter case the user typed.
        std::optional<QString> name;
        friend bool operator==(const Parsed&, const Parsed&) = default;
    };

    enum class Unit { hours, minutes, seconds };
    static double secondsOf(Unit unit);

    // Nothing when the text holds no readable duration.
    static std::optional<Parsed> parse(const QString& text);

    // The steps, public for their own tests.
    static std::optional<double> durationOfWords(const QStringList& words);
    static std::optional<QString> nameOfWords(const QStringList& words);
    // One lower-cased duration text to seconds (not rounded).
    static std::optional<double> seconds(QString text);
    static std::optional<double> clockSeconds(const QString& text);
    static std::optional<double> unitSeconds(const QString& text);
    struct LeadingNumber {
        double value = 0;
        QString rest;
    };
    static std::optional<LeadingNumber> leadingNumber(const QString& text);
    static std::optional<Unit> unit(const QString& word);
    static bool isFillerWord(const QString& word);
};

} // namespace vl::timers
