#include "capabilities/screengrabs/editor/screenshot_editor_canvas.h"

#include "capabilities/screengrabs/editor/screenshot_editor_model.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace vl::screengrabs {

ScreenshotEditorCanvas::ScreenshotEditorCanvas(const ScreenshotRenderSource& source, ScreenshotEditorModel& model,
                                               ScreenshotAnnotationRenderer& renderer, QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_model(model)
    , m_renderer(renderer)
{
    setObjectName(QStringLiteral("screenshotEditor.canvas"));
    setAccessibleName(QStringLiteral("Screenshot"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setMinimumSize(200, 120);
    connect(&m_model, &ScreenshotEditorModel::changed, this, qOverload<>(&QWidget::update));
}

double ScreenshotEditorCanvas::scale() const
{
    const QRectF a = QRectF(rect()).adjusted(16, 16, -16, -16);
    const double w = m_source.pointSize.width();
    const double h = m_source.pointSize.height();
    return std::min({a.width() / std::max(1.0, w), h > 1 ? a.height() / h : a.height(), 2.0});
}

QRectF ScreenshotEditorCanvas::imageRect() const
{
    const double s = scale();
    QRectF r(0, 0, m_source.pointSize.width() * s, m_source.pointSize.height() * s);
    r.moveCenter(QRectF(rect()).center());
    return r;
}

QPointF ScreenshotEditorCanvas::imagePoint(QPointF canvasPoint) const
{
    const QRectF r = imageRect();
    const double s = scale();
    const QPointF p = (canvasPoint - r.topLeft()) / s;
    return {std::clamp(p.x(), 0.0, m_source.pointSize.width()), std::clamp(p.y(), 0.0, m_source.pointSize.height())};
}

QPointF ScreenshotEditorCanvas::canvasPoint(QPointF imagePoint) const
{
    return imageRect().topLeft() + imagePoint * scale();
}

void ScreenshotEditorCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF r = imageRect();
    const double s = scale();
    painter.translate(r.topLeft());
    painter.scale(s, s);
    std::vector<ScreenshotAnnotation> marks = m_model.history().annotations;
    const bool previewPixelate =
        m_inProgress && std::holds_alternative<ScreenshotAnnotation::Pixelate>(m_inProgress->kind);
    if (m_inProgress && !previewPixelate)
        marks.push_back(*m_inProgress);
    m_renderer.draw(painter, m_source.image, marks, m_source.pointSize, m_source.density);
    if (previewPixelate) {
        const QRectF area = std::get<ScreenshotAnnotation::Pixelate>(m_inProgress->kind).rect.normalized();
        QColor grey(128, 128, 128);
        grey.setAlphaF(0.55f);
        painter.fillRect(area, grey);
        QPen dash(Qt::white, 1 / s);
        dash.setDashPattern({4.0, 3.0});
        painter.setPen(dash);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(area);
    }
}

void ScreenshotEditorCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    commitText();
    const QPointF p = imagePoint(event->position());
    m_dragStart = p;
    const ScreenshotAnnotationColor color = m_model.color();
    switch (m_model.tool()) {
    case ScreenshotEditorTool::text:
        m_inProgress.reset();
        beginText(p);
        update();
        return;
    case ScreenshotEditorTool::arrow:
        m_inProgress = ScreenshotAnnotation::make(ScreenshotAnnotation::Arrow{p, p}, color);
        break;
    case ScreenshotEditorTool::draw:
        m_inProgress = ScreenshotAnnotation::make(ScreenshotAnnotation::Freehand{{p}}, color);
        break;
    case ScreenshotEditorTool::pixelate:
        m_inProgress = ScreenshotAnnotation::make(ScreenshotAnnotation::Pixelate{QRectF(p, QSizeF(0, 0))},
                                                  ScreenshotAnnotationColor::red);
        break;
    case ScreenshotEditorTool::redact:
        m_inProgress = ScreenshotAnnotation::make(ScreenshotAnnotation::Redact{QRectF(p, QSizeF(0, 0))},
                                                  ScreenshotAnnotationColor::red);
        break;
    }
    update();
}

void ScreenshotEditorCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragStart || !m_inProgress)
        return;
    const QPointF p = imagePoint(event->position());
    const QPointF start = *m_dragStart;
    const QRectF area(std::min(start.x(), p.x()), std::min(start.y(), p.y()), std::abs(p.x() - start.x()),
                      std::abs(p.y() - start.y()));
    std::visit(
        [&](auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, ScreenshotAnnotation::Pixelate> || std::is_same_v<K, ScreenshotAnnotation::Redact>)
                kind.rect = area;
            else if constexpr (std::is_same_v<K, ScreenshotAnnotation::Arrow>)
                kind.end = p;
            else if constexpr (std::is_same_v<K, ScreenshotAnnotation::Freehand>)
                kind.points.push_back(p);
        },
        m_inProgress->kind);
    update();
}

void ScreenshotEditorCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_inProgress)
        m_model.add(*m_inProgress);
    m_inProgress.reset();
    m_dragStart.reset();
    update();
}

void ScreenshotEditorCanvas::beginText(QPointF p)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("screenshotEditor.text"));
    field->setFrame(false);
    field->setPlaceholderText(QStringLiteral("Text"));
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    const double s = scale();
    QFont font = ScreenshotAnnotationRenderer::textFont(fontSize * s);
    field->setFont(font);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, drawingColor(m_model.color()));
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    const QPointF at = canvasPoint(p);
    field->setGeometry(QRect(at.toPoint(), QSize(240, int(fontSize * s * 1.4))));
    connect(field, &QLineEdit::textChanged, field, [field] {
        const int fitted = field->fontMetrics().horizontalAdvance(field->text());
        field->resize(std::max(240, fitted + 12), field->height());
    });
    field->installEventFilter(this);
    field->show();
    field->setFocus();
    m_textField = field;
    m_textOrigin = p;
    m_model.setEditingText(true);
}

bool ScreenshotEditorCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            commitText();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ScreenshotEditorCanvas::commitText()
{
    if (!m_textField || !m_textOrigin)
        return;
    const QString text = m_textField->text();
    const QPointF origin = *m_textOrigin;
    endText();
    m_model.add(ScreenshotAnnotation::make(ScreenshotAnnotation::Text{origin, text}, m_model.color()));
}

void ScreenshotEditorCanvas::endText()
{
    if (m_textField) {
        m_textField->removeEventFilter(this);
        m_textField->hide();
        m_textField->deleteLater();
    }
    m_textField = nullptr;
    m_textOrigin.reset();
    m_model.setEditingText(false);
    setFocus();
    update();
}

} // namespace vl::screengrabs
