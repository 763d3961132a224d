#pragma once

// The field with which a settings row shows and changes a global shortcut. It only displays what
// the owning row passes in (the shortcut, whether the recorder is capturing for it, the held
// modifiers) and reports clicks: a click anywhere calls `record`, a click on the clear button
// (shown while the pointer is over a field that holds a shortcut and is not recording) calls
// `clear`. HotkeyRecordingLink connects a field to the shortcut recorder.
//
// Looks: empty "Record Hotkey" (regular, secondary; a faint border while hovered), assigned (the
// shortcut as Linux desktops write it, "Super+Shift+K"; medium, primary; control fill), recording
// ("Recording…" or the held modifiers, "Super+Ctrl+"; border of primary at 45%, no fill). 28 high,
// `width` wide, radius 6.
#include "core/shortcut_binding.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace vl::settings {

class SettingsHotkeyField : public QAbstractButton {
    Q_OBJECT

public:
    // Room around the text: 10 before it, 24 after it for the clear button.
    static constexpr int textPadding = 34;

    SettingsHotkeyField(std::optional<core::ShortcutBinding> shortcut, bool isRecording, const QString& liveModifiers,
                        const QString& title, int width, std::function<void()> record, std::function<void()> clear,
                        QWidget* parent = nullptr);

    void setShortcut(const std::optional<core::ShortcutBinding>& shortcut);
    void setRecording(bool isRecording);
    void setLiveModifiers(const QString& liveModifiers);

    const std::optional<core::ShortcutBinding>& shortcut() const { return m_shortcut; }
    bool isRecording() const { return m_recording; }
    QString liveModifiers() const { return m_liveModifiers; }
    bool isHovering() const { return m_hovering; }

    // Derived values.
    bool hasValue() const;
    QString displayText() const;
    QColor borderColor() const;
    QColor textColor() const;
    QFont::Weight textWeight() const { return hasValue() ? QFont::Medium : QFont::Normal; }
    // The control fill while a shortcut is set and not recording; transparent otherwise.
    QColor fillColor() const;
    // "Waiting for shortcut", the shortcut's spoken form, or "No shortcut assigned".
    QString accessibilityValue() const;
    // Present only while a shortcut is set, the pointer is over the field and it is not recording.
    QAbstractButton* clearButton() const { return m_clearButton; }

    QSize sizeHint() const override { return QSize(width(), 28); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    std::optional<core::ShortcutBinding> m_shortcut;
    bool m_recording;
    QString m_liveModifiers;
    QString m_title;
    int m_width;
    std::function<void()> m_record;
    std::function<void()> m_clear;
    bool m_hovering = false;
    QAbstractButton* m_clearButton;
};

} // namespace vl::settings
