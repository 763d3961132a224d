#pragma once

// A text label whose colour is worked out from the palette it sits in (the secondary text colour,
// a tint, the primary colour at an opacity), and worked out again whenever that palette changes,
// so switching the appearance recolours an open page without rebuilding it. Without a colour rule
// it shows the inherited text colour.
#include <QColor>
#include <QLabel>
#include <QPalette>

#include <functional>

namespace vl::settings {

class SettingsLabel : public QLabel {
    Q_OBJECT

public:
    using ColorRule = std::function<QColor(const QPalette&)>;

    explicit SettingsLabel(const QString& text = {}, QWidget* parent = nullptr);

    void setColorRule(ColorRule rule);
    // The colour the text is drawn in now.
    QColor textColor() const { return palette().color(foregroundRole()); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    ColorRule m_rule;
    bool m_applying = false;
};

} // namespace vl::settings
