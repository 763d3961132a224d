#pragma once

// The centred header of a page: an icon (a 52-point symbol tile, or the application's icon at 64 by
// 64), the title (22 points, bold), the summary (13 points, secondary, centred, wrapping) and an
// optional byline (11 points, tertiary, identifier "settings.hero.byline").
#include "settings/widgets/settings_label.h"

#include <QWidget>

#include <optional>
#include <variant>

namespace vl::settings {

class SettingsHero : public QWidget {
    Q_OBJECT

public:
    struct Icon {
        struct Tile {
            QString systemImage;
            SettingsLabel::ColorRule tint;
        };
        struct App {};
        std::variant<Tile, App> kind;

        static Icon tile(QString systemImage, SettingsLabel::ColorRule tint)
        {
            return Icon{Tile{std::move(systemImage), std::move(tint)}};
        }
        static Icon app() { return Icon{App{}}; }
    };

    SettingsHero(Icon icon, const QString& title, const QString& summary, std::optional<QString> byline = std::nullopt,
                 QWidget* parent = nullptr);

    QWidget* iconWidget() const { return m_icon; }
    SettingsLabel* titleLabel() const { return m_title; }
    SettingsLabel* summaryLabel() const { return m_summary; }
    SettingsLabel* bylineLabel() const { return m_byline; }

private:
    QWidget* m_icon;
    SettingsLabel* m_title;
    SettingsLabel* m_summary;
    SettingsLabel* m_byline = nullptr;
};

} // namespace vl::settings
