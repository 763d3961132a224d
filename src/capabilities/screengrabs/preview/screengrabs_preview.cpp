#include "capabilities/screengrabs/preview/screengrabs_preview.h"

#include "platform/imaging/image_decoding.h"
#include "platform/ui/system_symbol.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace vl::screengrabs {

ScreengrabsPreview::ScreengrabsPreview(foundation::FrontAppHandoff front,
                                       std::shared_ptr<const platform::ImageDecoding> decoder, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_front(std::move(front))
    , m_decoder(decoder ? std::move(decoder) : std::make_shared<platform::QtImageDecoder>())
{
    setObjectName(QStringLiteral("screengrabs.preview"));
    setWindowTitle(QStringLiteral("Preview"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    resize(960, 600);
}

void ScreengrabsPreview::show(const QStringList& files)
{
    if (files.isEmpty())
        return;
    m_files = files;
    m_index = 0;
    if (m_front.otherAppInFront) {
        if (const auto pid = m_front.otherAppInFront())
            m_previousApp = pid;
    }
    load();
    if (!isVisible()) {
        // Centred on the screen with the pointer (where the panel was), as the window manager
        // would leave it in a corner.
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::show();
    raise();
    activateWindow();
    QPointer<ScreengrabsPreview> self(this);
    // Once more after the activation has settled: the window may have lost the keyboard meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) {
            self->raise();
            self->activateWindow();
        }
    });
}

void ScreengrabsPreview::load()
{
    m_image = QImage();
    m_tooLarge = false;
    m_loading = false;
    m_waiting = false;
    const quint64 generation = ++*m_generation;
    if (m_index < 0 || m_index >= m_files.size())
        return;
    const QString path = m_files[m_index];
    setWindowTitle(QFileInfo(path).fileName());
    // The picture is never shown larger than the screen: it is decoded for that size (JPEG at a
    // reduced size, PNG rows averaged as they come, HEIC scaled from the decoder's own pixels) and
    // brought down the rest of the way off this thread, so painting stays cheap.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize shown = screen ? (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize() : QSize(3840, 2160);
    std::shared_ptr<const platform::ImageDecoding> decoder = m_decoder;
    platform::ImageDecodingTurn turn;
    turn.purpose = platform::ImageDecodingPurpose::opening;
    QPointer<ScreengrabsPreview> self(this);
    turn.waits = [self, generation] {
        QMetaObject::invokeMethod(qApp, [self, generation] {
            if (!self || *self->m_generation != generation || !self->m_loading)
                return;
            self->m_waiting = true;
            self->update();
            Q_EMIT self->waiting();
        });
    };
    // A picture stepped past (or the window closed) gives its turn up while it waits, and stops
    // at the next check of its decoding.
    turn.cancelled = [current = m_generation, generation] { return *current != generation; };
    // On threads of their own: thumbnails waiting for their turn can fill the shared pool.
    QFuture<platform::DecodedImageFile> decoding = QtConcurrent::run(&platform::ImageDecodingBudget::openingThreads(),
                                                                     [decoder, path, shown, turn] {
        platform::DecodedImageFile file = decoder->decodeFileScaled(path, std::max(shown.width(), shown.height()), turn);
        if (!file.decoded)
            return file;
        if (turn.cancelled()) {
            file.decoded.reset();
            file.givenUp = true;
            return file;
        }
        QImage& image = file.decoded->image;
        double ratio = file.decoded->density;
        if (image.width() > shown.width() || image.height() > shown.height()) {
            const int width = image.width();
            image = image.scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // The same size in points as the whole picture.
            ratio *= double(image.width()) / double(width);
        }
        image.setDevicePixelRatio(ratio);
        return file;
    });
    m_loading = true;
    auto* watcher = new QFutureWatcher<platform::DecodedImageFile>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != *m_generation)
            return;
        platform::DecodedImageFile file = watcher->result();
        m_loading = false;
        m_waiting = false;
        if (file.decoded)
            m_image = std::move(file.decoded->image);
        m_tooLarge = file.tooLarge;
        update();
        Q_EMIT loaded();
    });
    watcher->setFuture(decoding);
    update();
}

void ScreengrabsPreview::step(int delta)
{
    if (m_files.isEmpty())
        return;
    const int next = std::clamp(m_index + delta, 0, int(m_files.size()) - 1);
    if (next == m_index)
        return;
    m_index = next;
    load();
}

void ScreengrabsPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(30, 30, 30));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = QRectF(rect()).adjusted(16, 16, -16, m_files.size() > 1 ? -40 : -16);
    if (!m_image.isNull()) {
        const QSizeF size = m_image.deviceIndependentSize();
        const double scale = std::min({area.width() / size.width(), area.height() / size.height(), 1.0});
        QRectF target(0, 0, size.width() * scale, size.height() * scale);
        target.moveCenter(area.center());
        painter.drawImage(target, m_image);
    } else if (m_loading && m_waiting) {
        painter.setPen(QColor(220, 220, 220));
        painter.drawText(area, Qt::AlignCenter, waitingText());
    } else if (m_loading) {
        // Nothing yet: the window's title names the file.
    } else if (m_tooLarge) {
        QRectF symbol(0, 0, 56, 56);
        symbol.moveCenter(area.center() - QPointF(0, 24));
        platform::SystemSymbol::paint(painter, symbol, QStringLiteral("exclamationmark.triangle.fill"),
                                      QColor(220, 220, 220));
        painter.setPen(QColor(220, 220, 220));
        painter.drawText(QRectF(area.left(), symbol.bottom() + 12, area.width(), 24), Qt::AlignCenter, tooLargeText());
    } else if (m_index < m_files.size()) {
        // A movie (or a file that does not decode): its symbol and name.
        QRectF symbol(0, 0, 72, 72);
        symbol.moveCenter(area.center() - QPointF(0, 24));
        platform::SystemSymbol::paint(painter, symbol, QStringLiteral("play.circle"), QColor(220, 220, 220));
        painter.setPen(QColor(220, 220, 220));
        painter.drawText(QRectF(area.left(), symbol.bottom() + 12, area.width(), 24), Qt::AlignCenter,
                         QFileInfo(m_files[m_index]).fileName());
    }
    if (m_files.size() > 1) {
        painter.setPen(QColor(200, 200, 200));
        painter.drawText(QRectF(0, height() - 36, width(), 28), Qt::AlignCenter,
                         QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_files.size()));
    }
}

void ScreengrabsPreview::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Left:
        step(-1);
        return;
    case Qt::Key_Right:
        step(1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ScreengrabsPreview::closeEvent(QCloseEvent* event)
{
    event->accept();
    m_files.clear();
    m_image = QImage();
    m_loading = false;
    m_tooLarge = false;
    m_waiting = false;
    ++*m_generation;
    const auto pid = std::exchange(m_previousApp, std::nullopt);
    if (!pid)
        return;
    const foundation::FrontAppHandoff front = m_front;
    QTimer::singleShot(0, qApp, [front, pid] {
        // Only when this program is still active and none of its windows has the keyboard.
        if (front.vellumetIsActive && front.vellumetIsActive() && !QApplication::activeWindow() && front.activate)
            front.activate(*pid);
    });
}

} // namespace vl::screengrabs
