#pragma once

// Keys drawn as keycaps in the program's own windows: one key (`KeyboardKeycap`), or a whole
// shortcut given as glyph text (`ShortcutKeycaps`, one cap per key, in the Linux names a desktop
// writes inside a window: "⌘N" is "Ctrl" "N").
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vl::coach {

class KeyboardKeycap final : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardKeycap(QString label, bool compact = false, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }
    bool isCompact() const { return m_compact; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont font() const;

    QString m_label;
    bool m_compact;
};

class ShortcutKeycaps final : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutKeycaps(const QString& shortcut, bool compact = false, QWidget* parent = nullptr);

    // The caps of a shortcut; empty when the text is no shortcut.
    static QStringList keys(const QString& shortcut);
    QList<KeyboardKeycap*> caps() const { return findChildren<KeyboardKeycap*>(); }
};

} // namespace vl::coach
