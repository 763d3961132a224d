#pragma once

// The strip of controls at the top of ScreenGrabs' two editing windows (the screenshot editor and
// the recording review): the host's tool group, a flexible gap, the host's accessories, undo and
// redo, an optional one-line question and the action buttons, 64 points high with 12-point ends.
// It keeps no state: the host calls setContent() whenever its model changes. Of the keys it shows
// it binds one itself: Return triggers the enabled action marked as default.
//
// Main thread only.
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QShortcut;

namespace vl::app {

struct ScreengrabsEditorHistory {
    bool canUndo = false;
    bool canRedo = false;
    std::function<void()> undo;
    std::function<void()> redo;
};

struct ScreengrabsEditorAction {
    enum class Style { standard, destructive, prominent, prominentDestructive };

    QString title;
    std::optional<QString> key;
    Style style = Style::standard;
    bool isDefault = false;
    QString help;
    std::optional<QString> identifier;
    bool isEnabled = true;
    std::function<void()> perform;

    // The identifier when there is one, else the title.
    QString id() const { return identifier.value_or(title); }
};
QString toString(ScreengrabsEditorAction::Style style);
std::optional<ScreengrabsEditorAction::Style> editorActionStyleFromString(QStringView text);

// A title followed by a key cap ("Cancel  esc").
class ScreengrabsEditorActionLabel final : public QWidget {
    Q_OBJECT
public:
    ScreengrabsEditorActionLabel(const QString& title, const QString& key, QWidget* parent = nullptr);
    QLabel* keyCap() const { return m_key; }

private:
    QLabel* m_key;
};

// One action of the bar.
class ScreengrabsEditorActionButton final : public QPushButton {
    Q_OBJECT
public:
    explicit ScreengrabsEditorActionButton(ScreengrabsEditorAction action, QWidget* parent = nullptr);
    const ScreengrabsEditorAction& action() const { return m_action; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreengrabsEditorAction m_action;
};

// The shared background of a run of tool buttons.
class ScreengrabsEditorTools final : public QWidget {
    Q_OBJECT
public:
    explicit ScreengrabsEditorTools(QWidget* parent = nullptr);
    void addTool(QWidget* tool);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_layout;
};

// One tool: symbol over title, the number in a badge, 58 x 44 points.
class ScreengrabsEditorToolButton final : public QPushButton {
    Q_OBJECT
public:
    ScreengrabsEditorToolButton(QString title, QString systemImage, QString number, QString key,
                                std::function<void()> select, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_systemImage;
    QString m_number;
    bool m_selected = false;
};

class ScreengrabsEditorBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 64;

    // `tools` and `accessories` are the host's widgets (either may be null); the bar takes them.
    ScreengrabsEditorBar(QWidget* tools, QWidget* accessories, QWidget* parent = nullptr);

    void setContent(std::optional<ScreengrabsEditorHistory> history, std::optional<QString> question,
                    std::vector<ScreengrabsEditorAction> actions);

    QPushButton* undoButton() const { return m_undo; }
    QPushButton* redoButton() const { return m_redo; }
    QLabel* questionLabel() const { return m_question; }
    std::vector<ScreengrabsEditorActionButton*> actionButtons() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void triggerDefault();

    QHBoxLayout* m_layout;
    QPushButton* m_undo;
    QPushButton* m_redo;
    QLabel* m_question;
    QWidget* m_actions;
    QHBoxLayout* m_actionsLayout;
    std::optional<ScreengrabsEditorHistory> m_history;
    QShortcut* m_return;
    QShortcut* m_enter;
};

} // namespace vl::app
