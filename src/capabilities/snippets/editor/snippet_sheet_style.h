#pragma once

// The settings look as the Snippets page and its editor sheet draw it: the page, card and field
// fills of the settings window (grey 0.96 / 0.059, white / 0.09, 0.9 / 0.1 for the light and dark
// appearance), the primary colour at an opacity, the system font at a size in points, a titled
// row label, a note, a switch and the settings buttons. Main thread only.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include <optional>

namespace vl::snippets::sheet {

QColor pageBackground(const QPalette& palette);
QColor cardBackground(const QPalette& palette);
QColor fieldFill(const QPalette& palette);
QColor primary(const QPalette& palette, qreal opacity = 1.0);
QColor secondary(const QPalette& palette);
QColor orange(const QPalette& palette);
QColor green(const QPalette& palette);
QFont systemFont(qreal points, QFont::Weight weight = QFont::Normal);

// A short note: the text at 11 points in the tint, or in the secondary colour without one.
class Note final : public QLabel {
    Q_OBJECT
public:
    explicit Note(const QString& text = {}, QWidget* parent = nullptr);
    void setTint(std::optional<QColor> tint);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTint();
    std::optional<QColor> m_tint;
    bool m_applying = false;
};

// A title over a secondary subtitle.
QWidget* rowLabel(const QString& title, const QString& subtitle, QWidget* parent);

// A switch: a rounded track with a knob, green when on.
class Switch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A settings button: a rounded fill of the control grey, or the accent colour when prominent;
// a destructive one writes its title in red.
class Button final : public QPushButton {
    Q_OBJECT
public:
    enum class Kind { plain, prominent, destructive };
    Button(const QString& title, Kind kind, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
};

// A rounded rectangle of `radius` filled with `fill` (and a 1-point border when given) behind
// its children.
class RoundedBox final : public QWidget {
    Q_OBJECT
public:
    using Colour = QColor (*)(const QPalette&);
    RoundedBox(qreal radius, Colour fill, Colour border, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    Colour m_fill;
    Colour m_border;
};

} // namespace vl::snippets::sheet
