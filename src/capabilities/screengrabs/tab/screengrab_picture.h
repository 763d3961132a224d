#pragma once

// The picture of one ScreenGrabs item, in a card (640 px) or the detail pane (1200 px): its
// thumbnail from the shared cache (made off the main thread the first time it is painted), or a
// placeholder symbol; for a recording the play badge, its length and its number of displays. A
// recording whose files went is dimmed and grey, with a warning in place of the play badge.
#include "capabilities/screengrabs/history/screengrab.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;

namespace vl::screengrabs {

class ScreengrabRecordingLibrary;

class ScreengrabPicture final : public QWidget {
    Q_OBJECT
public:
    ScreengrabPicture(Screengrab item, ScreengrabRecordingLibrary* recordings, int maxPixelSize,
                      QWidget* parent = nullptr);
    ~ScreengrabPicture() override;

    const Screengrab& item() const { return m_item; }
    void setItem(const Screengrab& item);
    const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
    const std::optional<QString>& thumbnailKey() const { return m_thumbnailKey; }
    int maxPixelSize() const { return m_maxPixelSize; }
    // Starts the thumbnail's load for the current key (painting does it too).
    void loadThumbnail();
    // Rounded corners and a border drawn by the card over the picture.
    void setFrame(qreal radius, QColor border, qreal borderWidth);

    QSize sizeHint() const override { return {209, 131}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return qRound(width / 1.6); }

Q_SIGNALS:
    void thumbnailChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void preset();

    Screengrab m_item;
    ScreengrabRecordingLibrary* m_recordings;
    int m_maxPixelSize;
    std::optional<QImage> m_thumbnail;
    std::optional<QString> m_thumbnailKey;
    std::optional<QString> m_loadingKey;
    quint64 m_generation = 0;
    qreal m_radius = 10;
    QColor m_border;
    qreal m_borderWidth = 0;
    // The inside of the border as last drawn, and what it was drawn for.
    struct PaintedKey {
        QSize size;
        qreal ratio = 0;
        qint64 thumbnail = 0;
        qint64 palette = 0;
        qreal radius = 0;
        quint64 item = 0;
        bool operator==(const PaintedKey&) const = default;
    };
    void paintContent(QPainter& painter);
    QImage m_painted;
    PaintedKey m_paintedKey;
    quint64 m_itemGeneration = 0;
};

// The length ("1:05") and display count ("3 displays") badges as drawn on a picture.
QString screengrabDisplaysBadgeText(qint64 count);

} // namespace vl::screengrabs
