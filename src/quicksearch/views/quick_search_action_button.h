#pragma once

// A compact pill button of a detail pane: a symbol, the title and one cap per keyboard shortcut
// (each shortcut written whole in its Linux form, "Ctrl+C"). The shortcuts are only shown; the keys
// reach the tab through the panel's key commands.
#include <QPushButton>
#include <QStringList>

#include <optional>
#include <vector>

namespace vl::quicksearch {

class QuickSearchActionButton final : public QPushButton {
    Q_OBJECT
public:
    // `shortcuts`: each one a list of key glyphs, such as {"⌘", "C"}.
    QuickSearchActionButton(const QString& title, const QString& systemImage,
                            std::vector<QStringList> shortcuts, QWidget* parent = nullptr);

    // A new title (a progress figure in it, say): the button keeps its place, focus and hover.
    void setTitle(const QString& title);
    void setDestructive(bool destructive);
    // A tooltip of its own instead of the title and shortcuts.
    void setHelp(const std::optional<QString>& help);

    // The caps shown, one per shortcut.
    const QStringList& caps() const { return m_caps; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateToolTip();

    QString m_systemImage;
    std::vector<QStringList> m_shortcuts;
    QStringList m_caps;
    std::optional<QString> m_help;
    bool m_hovering = false;
};

} // namespace vl::quicksearch
