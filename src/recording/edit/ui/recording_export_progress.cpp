#include "recording/edit/ui/recording_export_progress.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace vl::recording {

namespace {
// Sizes are given in points of the design, which are device-independent pixels here.
QFont exportFont(double points, bool semibold = false)
{
    QFont font;
    font.setPointSizeF(points * 0.75);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

QString secondaryStyle() { return QStringLiteral("color: palette(placeholder-text);"); }
} // namespace

RecordingExportProgress::RecordingExportProgress(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screencast.review.exportProgress"));
    setFixedWidth(236);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Exporting edited recording\u2026"), this);
    title->setFont(exportFont(12, true));
    m_percent = new QLabel(this);
    QFont digits = exportFont(12);
    digits.setStyleHint(QFont::Monospace);
    m_percent->setFont(digits);
    m_percent->setStyleSheet(secondaryStyle());
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(m_percent);
    column->addLayout(row);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    auto* note = new QLabel(QStringLiteral("The original stays until this finishes"), this);
    note->setFont(exportFont(11));
    note->setStyleSheet(secondaryStyle());
    column->addWidget(note);
    setProgress(0);
}

QString RecordingExportProgress::percentText(double progress)
{
    if (!std::isfinite(progress))
        return QStringLiteral("\u2013%");
    return QString::number(qint64(std::floor(progress * 100))) + QLatin1Char('%');
}

void RecordingExportProgress::setProgress(double progress)
{
    m_percent->setText(percentText(progress));
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    m_bar->setValue(int(std::lround(clamped * 1000)));
    setAccessibleName(QStringLiteral("Exporting edited recording\u2026 ") + m_percent->text());
}

QString RecordingExportProgress::percentShown() const { return m_percent->text(); }
int RecordingExportProgress::barValue() const { return m_bar->value(); }

RecordingExportFailureBanner::Texts RecordingExportFailureBanner::texts(RecordingExportFailure failure)
{
    switch (failure) {
    case RecordingExportFailure::diskFull:
        return {QStringLiteral("Couldn\u2019t export the edited recording: the disk is full."),
                QStringLiteral("The original is kept as it was. Free up some space, then try again.")};
    case RecordingExportFailure::recordingMissing:
        return {QStringLiteral("Couldn\u2019t export the edited recording: it was moved or deleted."),
                QStringLiteral("Nothing was changed.")};
    case RecordingExportFailure::failed:
    case RecordingExportFailure::cancelled:
        break;
    }
    return {QStringLiteral("Couldn\u2019t export the edited recording."),
            QStringLiteral("The original is kept as it was. Try again, or save the original.")};
}

RecordingExportFailureBanner::RecordingExportFailureBanner(RecordingExportFailure failure,
                                                           std::function<void()> saveOriginal,
                                                           std::function<void()> tryAgain, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screencast.review.exportFailure"));
    setAttribute(Qt::WA_TranslucentBackground);
    const Texts t = texts(failure);
    setAccessibleName(t.title);
    setAccessibleDescription(t.detail);
    auto* row = new QHBoxLayout(this);
    // Room for the shadow around the rounded background.
    row->setContentsMargins(14 + 15, 10 + 5, 12 + 15, 10 + 25);
    row->setSpacing(12);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(22, 22));
    row->addWidget(symbol);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* title = new QLabel(t.title, this);
    title->setFont(exportFont(13, true));
    auto* detail = new QLabel(t.detail, this);
    detail->setFont(exportFont(12));
    detail->setStyleSheet(secondaryStyle());
    column->addWidget(title);
    column->addWidget(detail);
    row->addLayout(column);
    auto* save = new QPushButton(QStringLiteral("Save Original"), this);
    save->setObjectName(QStringLiteral("screencast.review.saveOriginal"));
    auto* again = new QPushButton(QStringLiteral("Try Again"), this);
    again->setObjectName(QStringLiteral("screencast.review.tryAgain"));
    again->setDefault(true);
    connect(save, &QPushButton::clicked, this, [saveOriginal] {
        if (saveOriginal)
            saveOriginal();
    });
    connect(again, &QPushButton::clicked, this, [tryAgain] {
        if (tryAgain)
            tryAgain();
    });
    row->addWidget(save);
    row->addWidget(again);
}

void RecordingExportFailureBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(15, 5, -15, -25);
    // A soft shadow, 10 points down.
    for (int i = 15; i > 0; i -= 3) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.4f * 0.12f));
        painter.drawRoundedRect(card.translated(0, 10).adjusted(-i / 3.0, -i / 3.0, i / 3.0, i / 3.0), 14 + i / 3.0,
                                14 + i / 3.0);
    }
    painter.setBrush(palette().window());
    painter.drawRoundedRect(card, 14, 14);
}

} // namespace vl::recording
