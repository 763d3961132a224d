#pragma once

#include "settings/sidebar/settings_sidebar_row.h"

#include <QAbstractButton>

namespace vl::settings {

class SettingsLabel;

// The account entry at the top: the user's avatar and name over "Account".
class SettingsAccountRow : public QAbstractButton {
    Q_OBJECT

public:
    explicit SettingsAccountRow(SidebarRowSize rowSize = SidebarRowSize::medium, QWidget* parent = nullptr);

    static int avatarSize(SidebarRowSize rowSize);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QString userName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    SettingsLabel* m_name;
    SettingsLabel* m_caption;
};

} // namespace vl::settings
