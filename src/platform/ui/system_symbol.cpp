#include "platform/ui/system_symbol.h"

#include "platform/ui/deferred_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vl::platform {

namespace {

// Symbol name -> freedesktop names, most fitting first. Symbolic variants first: they are
// monochrome and take the tint cleanly.
const QHash<QString, QStringList>& table()
{
    static const QHash<QString, QStringList> names = [] {
        QHash<QString, QStringList> t;
        auto add = [&t](const char* symbol, std::initializer_list<const char*> themeNames) {
            QStringList list;
            for (const char* name : themeNames)
                list << QString::fromLatin1(name);
            t.insert(QString::fromLatin1(symbol), list);
        };
        // Settings sections and plugins.
        add("gearshape", {"emblem-system-symbolic", "preferences-system-symbolic", "preferences-system"});
        add("puzzlepiece.extension", {"application-x-addon-symbolic", "application-x-addon"});
        add("hand.raised", {"security-high-symbolic", "preferences-system-privacy-symbolic", "security-high"});
        add("person.crop.circle", {"avatar-default-symbolic", "user-info-symbolic", "avatar-default"});
        add("arrow.down.circle", {"software-update-available-symbolic", "go-down-symbolic"});
        add("arrow.down.circle.fill", {"software-update-available-symbolic", "go-down-symbolic"});
        add("sparkles", {"starred-symbolic", "emblem-favorite-symbolic"});
        add("clock.arrow.circlepath", {"document-open-recent-symbolic", "appointment-soon-symbolic"});
        add("keyboard", {"input-keyboard-symbolic", "preferences-desktop-keyboard-shortcuts-symbolic", "input-keyboard"});
        add("command.square", {"preferences-desktop-keyboard-shortcuts-symbolic", "input-keyboard-symbolic"});
        add("key", {"dialog-password-symbolic", "input-keyboard-symbolic"});
        add("doc.on.clipboard", {"edit-paste-symbolic", "edit-paste"});
        add("clipboard", {"edit-paste-symbolic", "edit-paste"});
        add("doc.on.doc", {"edit-copy-symbolic", "edit-copy"});
        add("doc.text", {"text-x-generic-symbolic", "x-office-document-symbolic"});
        add("text.quote", {"format-justify-left-symbolic", "text-x-generic-symbolic"});
        add("text.alignleft", {"format-justify-left-symbolic"});
        add("magnifyingglass", {"edit-find-symbolic", "system-search-symbolic", "edit-find"});
        add("camera.viewfinder", {"applets-screenshooter-symbolic", "camera-photo-symbolic"});
        add("mic", {"audio-input-microphone-symbolic", "audio-input-microphone"});
        add("mic.fill", {"audio-input-microphone-symbolic", "audio-input-microphone"});
        add("mic.slash.fill", {"microphone-sensitivity-muted-symbolic"});
        add("waveform", {"audio-volume-high-symbolic"});
        add("waveform.badge.magnifyingglass", {"edit-find-symbolic", "system-search-symbolic"});
        add("folder", {"folder-symbolic", "folder"});
        add("macwindow", {"window-new-symbolic", "video-display-symbolic"});
        add("window.left", {"view-restore-symbolic", "window-new-symbolic"});
        add("display.2", {"video-display-symbolic"});
        add("timer", {"alarm-symbolic", "appointment-soon-symbolic"});
        add("bell.and.waves.left.and.right.fill", {"preferences-system-notifications-symbolic", "alarm-symbolic"});
        add("face.smiling", {"face-smile-symbolic", "emoji-people-symbolic", "face-smile"});
        add("character.bubble", {"preferences-desktop-locale-symbolic", "accessories-character-map-symbolic"});
        add("translate", {"preferences-desktop-locale-symbolic", "accessories-character-map-symbolic"});
        add("globe", {"preferences-desktop-locale-symbolic", "web-browser-symbolic"});
        add("link", {"insert-link-symbolic"});
        add("lock.fill", {"changes-prevent-symbolic", "system-lock-screen-symbolic"});
        add("photo", {"image-x-generic-symbolic"});
        add("film", {"video-x-generic-symbolic", "camera-video-symbolic"});
        add("eye", {"view-reveal-symbolic", "find-location-symbolic"});
        add("pencil", {"document-edit-symbolic", "edit-symbolic"});
        add("minus.circle", {"list-remove-symbolic", "edit-delete-symbolic"});
        add("arrow.up.forward.app", {"document-open-symbolic", "window-new-symbolic"});
        add("scissors", {"edit-cut-symbolic"});
        add("trash", {"user-trash-symbolic", "edit-delete-symbolic", "user-trash"});
        add("list.bullet", {"view-list-symbolic"});
        add("line.3.horizontal", {"open-menu-symbolic"});
        add("square.grid.3x3.fill", {"view-app-grid-symbolic", "view-grid-symbolic"});
        add("switch.2", {"preferences-other-symbolic", "emblem-system-symbolic"});
        // Media.
        add("play.fill", {"media-playback-start-symbolic"});
        add("play.circle", {"media-playback-start-symbolic"});
        add("pause.fill", {"media-playback-pause-symbolic"});
        add("pause.circle", {"media-playback-pause-symbolic"});
        add("stop.fill", {"media-playback-stop-symbolic"});
        add("stop.circle", {"media-playback-stop-symbolic"});
        add("record.circle", {"media-record-symbolic"});
        add("speaker.wave.2.fill", {"audio-volume-high-symbolic"});
        add("speaker.wave.2", {"audio-volume-high-symbolic"});
        add("arrow.left.arrow.right", {"object-flip-horizontal-symbolic", "media-playlist-repeat-symbolic"});
        add("speaker.slash.fill", {"audio-volume-muted-symbolic"});
        // Actions.
        add("arrow.counterclockwise", {"edit-undo-symbolic", "view-refresh-symbolic"});
        add("arrow.uturn.backward", {"edit-undo-symbolic"});
        add("arrow.uturn.forward", {"edit-redo-symbolic"});
        // The screenshot editor's tools.
        add("textformat", {"format-text-bold-symbolic", "insert-text-symbolic"});
        add("pencil.tip", {"document-edit-symbolic", "edit-symbolic"});
        add("rectangle.fill", {"media-playback-stop-symbolic"});
        add("arrow.clockwise", {"view-refresh-symbolic"});
        add("plus", {"list-add-symbolic"});
        add("minus", {"list-remove-symbolic"});
        add("power.circle.fill", {"system-shutdown-symbolic"});
        add("exclamationmark.triangle", {"dialog-warning-symbolic"});
        add("exclamationmark.triangle.fill", {"dialog-warning-symbolic"});
        add("checkmark.circle", {"emblem-ok-symbolic", "object-select-symbolic"});
        add("checkmark.circle.fill", {"emblem-ok-symbolic", "object-select-symbolic"});
        // Drawn by us on purpose: the theme's versions are shaped differently enough to mislead
        // (a chevron that is a full arrow, a clear button that is a backspace key).
        for (const char* drawn : {"chevron.right", "chevron.left", "chevron.up", "chevron.down", "chevron.right.2",
                                  "chevron.left.2", "xmark", "xmark.circle.fill", "exclamationmark.circle",
                                  "exclamationmark.circle.fill", "arrow.up.right", "arrow.right", "circle.fill",
                                  "rectangle.split.2x1"})
            add(drawn, {});
        return t;
    }();
    return names;
}

// Without a desktop platform theme (the offscreen platform, a bare window manager) Qt searches no
// icon folders and knows no theme. Then the XDG icon folders are searched and Adwaita, installed
// with the desktop packages we rely on, is used.
void ensureIconTheme()
{
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        QStringList folders{QDir::homePath() + QStringLiteral("/.icons")};
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            folders << QDir(data).filePath(QStringLiteral("icons"));
        for (const QString& folder : folders) {
            if (!paths.contains(folder) && QFileInfo(folder).isDir())
                paths << folder;
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor") {
            for (const QString& path : paths) {
                if (QFileInfo::exists(QDir(path).filePath(QStringLiteral("Adwaita/index.theme")))) {
                    QIcon::setThemeName(QStringLiteral("Adwaita"));
                    break;
                }
            }
        }
        return true;
    }();
    (void)done;
}

void tint(QImage& image, const QColor& color)
{
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
}

QPen strokePen(const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void drawChevron(QPainter& p, const QRectF& r, qreal angleDegrees, const QColor& color, qreal offsetX = 0)
{
    const qreal s = std::min(r.width(), r.height());
    p.save();
    p.translate(r.center() + QPointF(offsetX, 0));
    p.rotate(angleDegrees);
    p.setPen(strokePen(color, std::max<qreal>(1.2, s * 0.14)));
    QPainterPath path;
    path.moveTo(-s * 0.15, -s * 0.32);
    path.lineTo(s * 0.17, 0);
    path.lineTo(-s * 0.15, s * 0.32);
    p.drawPath(path);
    p.restore();
}

} // namespace

QStringList SystemSymbol::themeNames(const QString& symbolName)
{
    return table().value(symbolName);
}

QStringList SystemSymbol::knownSymbols()
{
    QStringList names = table().keys();
    names.sort();
    return names;
}

QString SystemSymbol::resolvedThemeName(const QString& symbolName)
{
    ensureIconTheme();
    for (const QString& name : themeNames(symbolName)) {
        if (QIcon::hasThemeIcon(name))
            return name;
    }
    return {};
}

QPixmap SystemSymbol::pixmap(const QString& symbolName, int size, const QColor& color, qreal devicePixelRatio)
{
    const int pixels = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString themeName = resolvedThemeName(symbolName);
    if (!themeName.isEmpty()) {
        const QPixmap source = QIcon::fromTheme(themeName).pixmap(QSize(pixels, pixels));
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize fitted = source.size().scaled(pixels, pixels, Qt::KeepAspectRatio);
        p.drawPixmap(QRect(QPoint((pixels - fitted.width()) / 2, (pixels - fitted.height()) / 2), fitted), source);
        p.end();
        tint(image, color);
    } else {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintDrawn(p, QRectF(0, 0, pixels, pixels), symbolName, color);
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QIcon SystemSymbol::icon(const QString& symbolName, const QColor& color)
{
    // Drawn at the first question that needs its pictures: the tray's icons load the SVG engine
    // only once the menu shows.
    return deferredIcon(QStringLiteral("vellumet-symbol"), [symbolName, color] {
        QIcon made;
        for (int size : {16, 24, 32, 48})
            made.addPixmap(SystemSymbol::pixmap(symbolName, size, color));
        return made;
    });
}

void SystemSymbol::paint(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color)
{
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(symbolName, int(std::ceil(side)), color, ratio);
    const QSizeF drawn(side, side);
    painter.drawPixmap(QRectF(rect.center() - QPointF(side / 2, side / 2), drawn), image, QRectF(image.rect()));
}

void SystemSymbol::paintDrawn(QPainter& p, const QRectF& rect, const QString& name, const QColor& color)
{
    const qreal s = std::min(rect.width(), rect.height());
    const QRectF r(rect.center() - QPointF(s / 2, s / 2), QSizeF(s, s));
    const QPointF c = r.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const qreal line = std::max<qreal>(1.2, s * 0.11);

    auto circledMark = [&](bool filled, auto&& drawMark) {
        const QRectF disc = r.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06);
        if (filled) {
            // The mark is cut out of the disc, so it shows whatever lies beneath.
            const int side = std::max(1, int(std::ceil(s)));
            QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            QPainter lp(&layer);
            lp.translate(-r.topLeft());
            lp.setRenderHint(QPainter::Antialiasing);
            lp.setPen(Qt::NoPen);
            lp.setBrush(color);
            lp.drawEllipse(disc);
            lp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            drawMark(lp, QColor(Qt::black));
            lp.end();
            p.drawImage(r, layer);
        } else {
            p.setPen(strokePen(color, line * 0.8));
            p.drawEllipse(disc.adjusted(line / 2, line / 2, -line / 2, -line / 2));
            drawMark(p, color);
        }
    };

    if (name == u"chevron.right") {
        drawChevron(p, r, 0, color);
    } else if (name == u"chevron.left") {
        drawChevron(p, r, 180, color);
    } else if (name == u"chevron.down") {
        drawChevron(p, r, 90, color);
    } else if (name == u"chevron.up") {
        drawChevron(p, r, -90, color);
    } else if (name == u"chevron.right.2" || name == u"chevron.left.2") {
        const qreal angle = name == u"chevron.right.2" ? 0 : 180;
        const QRectF half(r.center() - QPointF(s * 0.3, s * 0.3), QSizeF(s * 0.6, s * 0.6));
        drawChevron(p, half, angle, color, -s * 0.14);
        drawChevron(p, half, angle, color, s * 0.14);
    } else if (name == u"xmark") {
        p.setPen(strokePen(color, line));
        const qreal d = s * 0.28;
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
    } else if (name == u"xmark.circle.fill") {
        circledMark(true, [&](QPainter& q, const QColor& markColor) {
            q.setPen(strokePen(markColor, line));
            const qreal d = s * 0.16;
            q.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
            q.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
        });
    } else if (name == u"exclamationmark.circle" || name == u"exclamationmark.circle.fill") {
        circledMark(name.endsWith(u".fill"), [&](QPainter& q, const QColor& markColor) {
            q.setPen(strokePen(markColor, line));
            q.drawLine(c + QPointF(0, -s * 0.2), c + QPointF(0, s * 0.05));
            q.setPen(Qt::NoPen);
            q.setBrush(markColor);
            q.drawEllipse(c + QPointF(0, s * 0.2), line * 0.6, line * 0.6);
        });
    } else if (name == u"checkmark.circle" || name == u"checkmark.circle.fill") {
        circledMark(name.endsWith(u".fill"), [&](QPainter& q, const QColor& markColor) {
            q.setPen(strokePen(markColor, line));
            QPainterPath tick;
            tick.moveTo(c + QPointF(-s * 0.18, 0));
            tick.lineTo(c + QPointF(-s * 0.05, s * 0.14));
            tick.lineTo(c + QPointF(s * 0.19, -s * 0.14));
            q.setBrush(Qt::NoBrush);
            q.drawPath(tick);
        });
    } else if (name == u"circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
    } else if (name == u"arrow.up.right" || name == u"arrow.right") {
        p.setPen(strokePen(color, line));
        p.translate(c);
        if (name == u"arrow.up.right")
            p.rotate(-45);
        const qreal d = s * 0.32;
        p.drawLine(QPointF(-d, 0), QPointF(d, 0));
        p.drawLine(QPointF(d, 0), QPointF(d - s * 0.2, -s * 0.2));
        p.drawLine(QPointF(d, 0), QPointF(d - s * 0.2, s * 0.2));
    } else if (name == u"magnifyingglass") {
        p.setPen(strokePen(color, line));
        const qreal radius = s * 0.25;
        const QPointF lens = c - QPointF(s * 0.08, s * 0.08);
        p.drawEllipse(lens, radius, radius);
        p.drawLine(lens + QPointF(radius * 0.72, radius * 0.72), c + QPointF(s * 0.36, s * 0.36));
    } else if (name == u"plus" || name == u"minus") {
        p.setPen(strokePen(color, line));
        p.drawLine(c - QPointF(s * 0.3, 0), c + QPointF(s * 0.3, 0));
        if (name == u"plus")
            p.drawLine(c - QPointF(0, s * 0.3), c + QPointF(0, s * 0.3));
    } else if (name == u"rectangle.split.2x1") {
        // A window split into two halves side by side.
        const QRectF frame = r.adjusted(s * 0.08, s * 0.2, -s * 0.08, -s * 0.2);
        p.setPen(strokePen(color, line * 0.9));
        p.drawRoundedRect(frame, s * 0.1, s * 0.1);
        p.drawLine(QPointF(c.x(), frame.top()), QPointF(c.x(), frame.bottom()));
    } else if (name == u"gearshape") {
        p.setPen(strokePen(color, line));
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(c);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -s * 0.3), QPointF(0, -s * 0.42));
            p.restore();
        }
        p.drawEllipse(c, s * 0.28, s * 0.28);
        p.drawEllipse(c, s * 0.1, s * 0.1);
    } else {
        // A symbol nobody drew: a rounded square holding its first letter, so that rows stay
        // aligned and the symbol stays recognisable by name.
        const QRectF box = r.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
        p.setPen(strokePen(color, std::max<qreal>(1.0, s * 0.07)));
        p.drawRoundedRect(box, s * 0.18, s * 0.18);
        QFont font = p.font();
        font.setPixelSize(std::max(1, int(s * 0.45)));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter, name.left(1).toUpper());
    }
    p.restore();
}

} // namespace vl::platform
