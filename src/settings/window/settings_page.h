#pragma once

// A settings page: a vertically scrolling column (spacing 16; padded 18 left and right, 10 at the
// top, 24 at the bottom) on the page background, with the settings font (13 points) for
// everything inside. Pages put their groups, notes and heroes in with addContent().
#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace vl::settings {

class SettingsPage : public QWidget {
    Q_OBJECT

public:
    explicit SettingsPage(QWidget* parent = nullptr);

    // Appends a block to the column (top to bottom, leading-aligned, full width).
    void addContent(QWidget* content);
    QVBoxLayout* contentLayout() const { return m_column; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* contentWidget() const { return m_content; }

    // The window's title while the page is shown.
    QString navigationTitle() const { return m_navigationTitle; }
    void setNavigationTitle(const QString& title) { m_navigationTitle = title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QString m_navigationTitle;
};

// Shared by both page containers: the page background, the settings font, a transparent scroll
// viewport.
void applySettingsPageChrome(QWidget* page, QScrollArea* scroll);

} // namespace vl::settings
