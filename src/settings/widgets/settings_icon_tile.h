#pragma once

// A coloured symbol tile: the symbol in white at half the tile's size, semibold, on the tint's
// gradient in a rounded square of corner radius 0.24 x size.
#include "settings/widgets/settings_label.h"

#include <QColor>
#include <QWidget>

namespace vl::settings {

class SettingsIconTile : public QWidget {
    Q_OBJECT

public:
    // The tint is worked out from the palette at every paint (it follows the appearance).
    SettingsIconTile(const QString& systemImage, SettingsLabel::ColorRule tint, int size, QWidget* parent = nullptr);

    QString systemImage() const { return m_systemImage; }
    int tileSize() const { return m_size; }
    qreal cornerRadius() const { return m_size * 0.24; }
    QColor tintColor() const { return m_tint(palette()); }
    // Drawn at this opacity (the sidebar dims the tiles of plugins that are off).
    void setOpacity(qreal opacity);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    SettingsLabel::ColorRule m_tint;
    int m_size;
    qreal m_opacity = 1.0;
};

} // namespace vl::settings
