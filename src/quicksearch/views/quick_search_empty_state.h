#pragma once

// A whole results area with nothing to list: a large symbol over a title, centred in all the room
// there is. The caller sets the accessibility identifier as the object name.
#include <QWidget>

namespace vl::quicksearch {

class QuickSearchEmptyState final : public QWidget {
    Q_OBJECT
public:
    QuickSearchEmptyState(QString title, QString systemImage, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    const QString& systemImage() const { return m_systemImage; }
    QSize sizeHint() const override { return {320, 140}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_systemImage;
};

} // namespace vl::quicksearch
