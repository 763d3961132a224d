#include "capabilities/screengrabs/editor/screenshot_editor_window.h"

#include "capabilities/screengrabs/editor/screenshot_editor_canvas.h"
#include "foundation/failure_log.h"
#include "foundation/file_manager.h"
#include "foundation/platform_error.h"
#include "framework/widgets/screengrabs_editor_bar.h"
#include "platform/pasteboard/pasteboard.h"
#include "platform/pasteboard/pasteboard_item.h"
#include "platform/ui/system_color.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>

namespace vl::screengrabs {

namespace {

const foundation::FailureLog& editorFailures()
{
    static const foundation::FailureLog log(QStringLiteral("screengrabs"));
    return log;
}

// One colour button: a 16-point disc, a ring in the accent colour when chosen.
class EditorSwatch final : public QAbstractButton {
public:
    EditorSwatch(ScreenshotAnnotationColor color, std::function<void()> pick, QWidget* parent)
        : QAbstractButton(parent)
        , m_color(color)
    {
        const QString name = toString(color);
        const QString title = name.left(1).toUpper() + name.mid(1);
        setToolTip(title);
        setAccessibleName(title);
        setObjectName(QStringLiteral("screenshotEditor.swatch.") + name);
        setFixedSize(20, 20);
        setFocusPolicy(Qt::NoFocus);
        connect(this, &QAbstractButton::clicked, this, [pick = std::move(pick)] { pick(); });
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(2, 2, 16, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(drawingColor(m_color));
        painter.drawEllipse(disc);
        QColor border = palette().color(QPalette::PlaceholderText);
        border.setAlphaF(0.6f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        if (m_selected) {
            painter.setPen(QPen(platform::systemColor(platform::SystemColor::blue, palette()), 2));
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    ScreenshotAnnotationColor m_color;
    bool m_selected = false;
};

struct EditorToolFace {
    ScreenshotEditorTool tool;
    const char* title;
    const char* systemImage;
};

constexpr EditorToolFace editorToolFaces[] = {
    {ScreenshotEditorTool::arrow, "Arrow", "arrow.up.right"},
    {ScreenshotEditorTool::text, "Text", "textformat"},
    {ScreenshotEditorTool::draw, "Draw", "pencil.tip"},
    {ScreenshotEditorTool::pixelate, "Blur", "square.grid.3x3.fill"},
    {ScreenshotEditorTool::redact, "Redact", "rectangle.fill"},
};

} // namespace

ScreenshotEditorWindow::ScreenshotEditorWindow(Environment environment, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_environment(std::move(environment))
{
    if (!m_environment.now)
        m_environment.now = [] { return QDateTime::currentDateTime(); };
    setWindowTitle(QStringLiteral("Edit Screenshot"));
    setObjectName(QStringLiteral("screenshotEditor"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(840, 420);

    auto* tools = new app::ScreengrabsEditorTools;
    for (const EditorToolFace& face : editorToolFaces) {
        const ScreenshotEditorTool tool = face.tool;
        auto* button = new app::ScreengrabsEditorToolButton(QString::fromUtf8(face.title), QString::fromUtf8(face.systemImage),
                                                            number(tool), letter(tool), [this, tool] { m_model.setTool(tool); });
        tools->addTool(button);
        m_tools.emplace_back(tool, button);
    }
    m_swatchRow = new QWidget;
    auto* swatches = new QHBoxLayout(m_swatchRow);
    swatches->setContentsMargins(0, 0, 0, 0);
    swatches->setSpacing(4);
    for (const ScreenshotAnnotationColor color : allCasesOf(ScreenshotAnnotationColor{})) {
        auto* swatch = new EditorSwatch(color, [this, color] { m_model.setColor(color); }, m_swatchRow);
        swatches->addWidget(swatch);
        m_swatches.emplace_back(color, swatch);
    }
    m_bar = new app::ScreengrabsEditorBar(tools, m_swatchRow, this);
    m_canvas = new ScreenshotEditorCanvas(m_environment.source, m_model, m_renderer, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_canvas, 1);
    connect(&m_model, &ScreenshotEditorModel::observedChanged, this, &ScreenshotEditorWindow::refreshBar);
    refreshBar();
    resize(initialContentRect(m_environment.source.pointSize, m_environment.availableGeometry).size());
}

ScreenshotEditorWindow::~ScreenshotEditorWindow()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

QRect ScreenshotEditorWindow::initialContentRect(QSizeF pointSize, std::optional<QRect> available)
{
    const double availableWidth = available ? 0.8 * available->width() : 1152;
    const double availableHeight = available ? 0.8 * available->height() - 64 : 656;
    const double w = pointSize.width();
    const double h = pointSize.height();
    const double rw = w > 1 ? availableWidth / w : availableWidth;
    const double rh = h > 1 ? availableHeight / h : availableHeight;
    const double scale = std::min({1.0, rw, rh});
    return QRect(0, 0, int(std::max(w * scale + 32, 840.0)), int(std::max(h * scale + 32 + 64, 420.0)));
}

void ScreenshotEditorWindow::refreshBar()
{
    const ScreenshotEditorHistory& history = m_model.history();
    app::ScreengrabsEditorHistory barHistory{!history.undoStack.empty(), !history.redoStack.empty(),
                                             [this] { m_model.undo(); }, [this] { m_model.redo(); }};
    std::vector<app::ScreengrabsEditorAction> actions;
    actions.push_back({QStringLiteral("Cancel"), QStringLiteral("Esc"), app::ScreengrabsEditorAction::Style::standard,
                       false, QStringLiteral("Discard changes (Esc)"), std::nullopt, true, [this] { cancel(); }});
    actions.push_back({QStringLiteral("Save"), QStringLiteral("↩"), app::ScreengrabsEditorAction::Style::prominent, false,
                       QStringLiteral("Copy to clipboard and save an edited copy (Return)"), std::nullopt, true,
                       [this] { save(); }});
    m_bar->setContent(barHistory, std::nullopt, std::move(actions));
    for (auto& [tool, button] : m_tools)
        button->setSelected(tool == m_model.tool());
    for (auto& [color, swatch] : m_swatches)
        static_cast<EditorSwatch*>(swatch)->setSelected(color == m_model.color());
    const bool colours = usesColor(m_model.tool());
    m_swatchRow->setEnabled(colours);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_swatchRow->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_swatchRow);
        m_swatchRow->setGraphicsEffect(effect);
    }
    effect->setOpacity(colours ? 1.0 : 0.35);
}

void ScreenshotEditorWindow::present()
{
    if (m_environment.availableGeometry) {
        QRect frame = rect();
        frame.moveCenter(m_environment.availableGeometry->center());
        move(frame.topLeft());
    }
    show();
    if (m_environment.isOnScreen) {
        raise();
        activateWindow();
    }
    m_canvas->setFocus();
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

bool ScreenshotEditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && handleKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ScreenshotEditorWindow::handleKey(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (m_model.isEditingText())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (modifiers & ~Qt::ControlModifier) == Qt::NoModifier) {
        save();
        return true;
    }
    if (event->key() == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        m_model.redo();
        return true;
    }
    if (event->key() == Qt::Key_Z && modifiers == Qt::ControlModifier) {
        m_model.undo();
        return true;
    }
    if (modifiers != Qt::NoModifier)
        return false;
    if (const auto tool = toolForKey(event->text())) {
        m_model.setTool(*tool);
        return true;
    }
    return false;
}

void ScreenshotEditorWindow::cancel()
{
    if (m_canvas->textField()) {
        m_canvas->endText();
        return;
    }
    finish(std::nullopt);
}

void ScreenshotEditorWindow::finish(std::optional<Result> result)
{
    if (m_didFinish)
        return;
    m_didFinish = true;
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    hide();
    if (onFinish)
        onFinish(result);
}

void ScreenshotEditorWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    finish(std::nullopt);
}

QString ScreenshotEditorWindow::editedName(const QString& base, int number)
{
    return number <= 1 ? base + QStringLiteral(" (edited).png") : base + QStringLiteral(" (edited %1).png").arg(number);
}

std::variant<QString, int> ScreenshotEditorWindow::writeEditedCopy(const QByteArray& data, const QString& folder,
                                                                   const QString& base)
{
    foundation::FileManager& files = foundation::FileManager::standard();
    if (const int error = files.createFolderWithIntermediates(folder))
        return error;
    // Each name is created exclusively: a file that appears meanwhile is never written over.
    constexpr int largestNumber = 10000;
    for (int n = 1; n <= largestNumber; ++n) {
        const QString path = folder + u'/' + editedName(base, n);
        int descriptor = -1;
        const int error = files.createExclusively(path, 0644, &descriptor);
        if (error == EEXIST)
            continue;
        if (error)
            return error;
        int written = files.writeAll(descriptor, data);
        const int closed = files.close(descriptor);
        if (!written)
            written = closed;
        if (written) {
            files.removeItem(path);
            return written;
        }
        return path;
    }
    return EEXIST;
}

void ScreenshotEditorWindow::save()
{
    m_canvas->commitText();
    const ScreenshotRenderSource& source = m_environment.source;
    std::optional<QByteArray> data;
    if (const auto flat = m_renderer.render(source.image, m_model.history().annotations, source.pointSize, source.density))
        data = ScreenshotAnnotationRenderer::pngData(*flat, source.density);
    if (!data) {
        editorFailures().recordCount(QStringLiteral("editor-render"), 1);
        presentSaveFailure(false);
        finish(std::nullopt);
        return;
    }
    bool copied = false;
    if (m_environment.pasteboard) {
        platform::PasteboardItem item;
        // The PNG alone: the selection's owner already tells Clipboard History the copy is ours,
        // and other programs would list any marker of ours among the clipboard's targets.
        item.representations.push_back({platform::pasteboardType::png, *data});
        copied = m_environment.pasteboard->write(item);
    }
    static const QLocale posix(QLocale::C);
    const QString base = m_environment.sourcePath
                             ? QFileInfo(*m_environment.sourcePath).completeBaseName()
                             : QStringLiteral("Image ") +
                                   posix.toString(m_environment.now(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
    QString folder = m_environment.fallbackFolder;
    if (m_environment.savesBesideSource && m_environment.sourcePath) {
        const QString beside = QFileInfo(*m_environment.sourcePath).path();
        if (QFileInfo(beside).isWritable())
            folder = beside;
    }
    std::optional<QString> saved;
    const auto written = writeEditedCopy(*data, folder, base);
    if (const auto* path = std::get_if<QString>(&written))
        saved = *path;
    else
        editorFailures().record(QStringLiteral("editor-save"), foundation::PlatformError::posix(std::get<int>(written)));
    if (!saved)
        presentSaveFailure(copied);
    else if (onSaved)
        onSaved(*saved);
    finish(Result{saved, copied});
}

void ScreenshotEditorWindow::presentSaveFailure(bool copied)
{
    if (!m_environment.isOnScreen)
        return;
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Couldn’t save the edited copy"),
                      QStringLiteral("Couldn’t save the edited copy"), QMessageBox::Ok, this);
    alert.setInformativeText(copied ? QStringLiteral("The edited image is on the clipboard.")
                                    : QStringLiteral("The edited image could not be copied either."));
    alert.exec();
}

} // namespace vl::screengrabs
