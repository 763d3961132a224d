#include "platform/ui/deferred_icon.h"

#include <QIconEngine>

#include <memory>
#include <optional>
#include <utility>

namespace vl::platform {

namespace {

class DeferredIconEngine final : public QIconEngine {
public:
    struct Pictures {
        std::function<QIcon()> make;
        std::optional<QIcon> made;
    };

    DeferredIconEngine(QString key, std::shared_ptr<Pictures> pictures)
        : m_key(std::move(key))
        , m_pictures(std::move(pictures))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        made().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return made().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (scale <= 0)
            scale = 1.0;
        const QSize logical(qMax(1, qRound(size.width() / scale)), qMax(1, qRound(size.height() / scale)));
        return made().pixmap(logical, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return made().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new DeferredIconEngine(m_key, m_pictures); }
    QString key() const override { return m_key; }
    bool isNull() override { return false; }

private:
    const QIcon& made()
    {
        if (!m_pictures->made) {
            m_pictures->made = m_pictures->make();
            m_pictures->make = nullptr;
        }
        return *m_pictures->made;
    }

    QString m_key;
    std::shared_ptr<Pictures> m_pictures;
};

} // namespace

QIcon deferredIcon(QString key, std::function<QIcon()> make)
{
    auto pictures = std::make_shared<DeferredIconEngine::Pictures>();
    pictures->make = std::move(make);
    return QIcon(new DeferredIconEngine(std::move(key), std::move(pictures)));
}

} // namespace vl::platform
