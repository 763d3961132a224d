#pragma once

#include "core/settings_section.h"

#include <QAbstractButton>

class QPainter;

namespace vl::settings {

class SettingsIconTile;
class SettingsLabel;

// The system's sidebar row size; Linux desktops have no such setting, so medium is the default.
enum class SidebarRowSize { small, medium, large };

// One entry: the section's icon tile (the plugin's tint, grey for built-in pages; dimmed while the
// plugin is off), its sidebar title, and the attention badge. The accessibility label adds the
// badge's phrase; the accessibility value is "Off" for a plugin that is off.
class SettingsSidebarRow : public QAbstractButton {
    Q_OBJECT

public:
    SettingsSidebarRow(const core::SettingsSection& section, int attentionCount, bool isOff,
                       SidebarRowSize rowSize = SidebarRowSize::medium, QWidget* parent = nullptr);

    const core::SettingsSection& section() const { return m_section; }
    int attentionCount() const { return m_attentionCount; }
    bool isOff() const { return m_isOff; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    static int iconSize(SidebarRowSize rowSize);
    // The height of an entry (the account entry's too) and the fill behind the selected one.
    static int rowHeight(SidebarRowSize rowSize);
    static void paintSelection(QWidget& row, QPainter& painter);
    static constexpr qreal offOpacity = 0.45;
    // "Off" for a plugin that is off, else empty.
    QString accessibilityValue() const;

    SettingsIconTile* iconTile() const { return m_tile; }
    SettingsLabel* titleLabel() const { return m_title; }
    QWidget* badge() const { return m_badge; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    core::SettingsSection m_section;
    int m_attentionCount;
    bool m_isOff;
    bool m_selected = false;
    SettingsIconTile* m_tile;
    SettingsLabel* m_title;
    QWidget* m_badge = nullptr;
};

} // namespace vl::settings
