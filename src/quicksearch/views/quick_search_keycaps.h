#pragma once

// Keys drawn as small rounded caps. A shortcut reads as a Linux desktop writes it: a chord is one
// cap ("Ctrl+1", "Ctrl+Return"), alternatives are caps side by side ("↑" "↓").
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vl::quicksearch {

// One cap: the key text at 12 medium, secondary, at least 22 × 22, 2 on each side, on a radius-5
// plate in the keycap fill with a 1-point outline.
class QuickSearchKeycap final : public QWidget {
    Q_OBJECT
public:
    explicit QuickSearchKeycap(QString key, QWidget* parent = nullptr);

    const QString& key() const { return m_key; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_key;
};

// The caps of a shortcut written as text, 3 apart; one accessible element labelled "Shortcut "
// and the spoken keys, or "Shortcut unavailable" when the text is no shortcut.
class QuickSearchKeycaps final : public QWidget {
    Q_OBJECT
public:
    explicit QuickSearchKeycaps(const QString& shortcut, QWidget* parent = nullptr);

    // The cap texts of a shortcut: glyph text ("⌘1", "⇧⌘V") in its in-window Linux form
    // ("Ctrl+1", "Ctrl+Shift+V"), Linux text as it stands; empty when it is no shortcut.
    static QStringList capsOf(const QString& shortcut);
    static QString spokenLabel(const QString& shortcut);

    QStringList caps() const;
};

} // namespace vl::quicksearch
