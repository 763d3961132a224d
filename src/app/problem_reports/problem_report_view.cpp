#include "app/problem_reports/problem_report_view.h"

#include "framework/widgets/plain_text_editor.h"
#include "platform/ui/system_color.h"
#include "platform/ui/system_symbol.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vl::app {

namespace {

QFont fontOfSize(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QLabel* secondaryLabel(const QString& text, int pixels, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(fontOfSize(pixels));
    QPalette palette = label->palette();
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(0.55);
    palette.setColor(QPalette::WindowText, secondary);
    label->setPalette(palette);
    return label;
}

} // namespace

ProblemReportView::ProblemReportView(ProblemReportDiagnostics diagnostics, bool canSend,
                                     ProblemReportPresenting::Send send, std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_diagnostics(std::move(diagnostics))
    , m_canSend(canSend)
    , m_send(std::move(send))
    , m_close(std::move(close))
{
    setObjectName(QStringLiteral("problemReport.form"));
    setFixedWidth(520);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // ---- editing ---------------------------------------------------------------------------
    m_editing = new QWidget(this);
    auto* column = new QVBoxLayout(m_editing);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto* headline = new QLabel(QStringLiteral("What happened?"), m_editing);
    headline->setFont(fontOfSize(13, QFont::DemiBold));
    column->addWidget(headline);

    // The editor inside a thin rounded outline.
    auto* outline = new QFrame(m_editing);
    outline->setObjectName(QStringLiteral("problemReport.descriptionOutline"));
    outline->setStyleSheet(QStringLiteral("#problemReport\\.descriptionOutline { border: 1px solid rgba(128, 128, "
                                          "128, 0.35); border-radius: 6px; }"));
    outline->setFixedHeight(140);
    auto* outlineLayout = new QVBoxLayout(outline);
    outlineLayout->setContentsMargins(6, 4, 6, 4);
    m_description = new PlainTextEditor(QString(), QStringLiteral("What happened?"),
                                        QStringLiteral("problemReport.description"), outline);
    outlineLayout->addWidget(m_description);
    column->addWidget(outline);

    m_email = new QLineEdit(m_editing);
    m_email->setObjectName(QStringLiteral("problemReport.email"));
    m_email->setPlaceholderText(QStringLiteral("Your email (optional, for a reply)"));
    m_email->setAccessibleName(QStringLiteral("Your email (optional, for a reply)"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    column->addWidget(m_email);

    m_invalidEmail = new QLabel(QStringLiteral("Enter an email address, or leave this empty."), m_editing);
    m_invalidEmail->setObjectName(QStringLiteral("problemReport.invalidEmail"));
    m_invalidEmail->setFont(fontOfSize(10));
    QPalette red = m_invalidEmail->palette();
    red.setColor(QPalette::WindowText, platform::systemColor(platform::SystemColor::red, palette()));
    m_invalidEmail->setPalette(red);
    column->addWidget(m_invalidEmail);

    m_note = secondaryLabel(noteText(), 12, m_editing);
    m_note->setObjectName(QStringLiteral("problemReport.note"));
    column->addWidget(m_note);

    auto* included = new QGroupBox(QStringLiteral("Included with your report"), m_editing);
    auto* includedLayout = new QVBoxLayout(included);
    auto* lines = new QLabel(m_diagnostics.lines().join(QLatin1Char('\n')), included);
    lines->setObjectName(QStringLiteral("problemReport.included"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    lines->setFont(mono);
    lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    lines->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lines->setWordWrap(true); // a long processor name wraps instead of being cut
    lines->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    includedLayout->addWidget(lines);
    auto* service = secondaryLabel(QStringLiteral("The crash-reporting service also adds technical details about this "
                                                  "computer's state, such as memory in use and power-saving mode."),
                                   10, included);
    service->setContentsMargins(0, 4, 0, 0);
    includedLayout->addWidget(service);
    column->addWidget(included);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_editing);
    cancel->setObjectName(QStringLiteral("problemReport.cancel"));
    cancel->setAutoDefault(false);
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    buttons->addWidget(cancel);
    m_sendButton = new QPushButton(QStringLiteral("Send Report"), m_editing);
    m_sendButton->setObjectName(QStringLiteral("problemReport.send"));
    m_sendButton->setDefault(true);
    connect(m_sendButton, &QPushButton::clicked, this, &ProblemReportView::sendReport);
    buttons->addWidget(m_sendButton);
    column->addLayout(buttons);
    outer->addWidget(m_editing);

    // ---- sent --------------------------------------------------------------------------------
    m_sent = new QWidget(this);
    auto* sentColumn = new QVBoxLayout(m_sent);
    sentColumn->setContentsMargins(20, 20, 20, 20);
    sentColumn->setSpacing(14);
    auto* thanksRow = new QHBoxLayout();
    auto* check = new QLabel(m_sent);
    check->setPixmap(platform::SystemSymbol::pixmap(QStringLiteral("checkmark.circle.fill"), 16,
                                                    platform::systemColor(platform::SystemColor::green, palette()),
                                                    devicePixelRatioF()));
    thanksRow->addWidget(check);
    auto* thanks = new QLabel(QStringLiteral("Thanks. Your report is on its way."), m_sent);
    thanks->setObjectName(QStringLiteral("problemReport.sent"));
    thanksRow->addWidget(thanks, 1);
    sentColumn->addLayout(thanksRow);
    auto* doneRow = new QHBoxLayout();
    doneRow->addStretch(1);
    m_doneButton = new QPushButton(QStringLiteral("Done"), m_sent);
    m_doneButton->setObjectName(QStringLiteral("problemReport.done"));
    connect(m_doneButton, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    doneRow->addWidget(m_doneButton);
    sentColumn->addLayout(doneRow);
    outer->addWidget(m_sent);

    connect(m_description, &PlainTextEditor::textEdited, this, &ProblemReportView::updateState);
    connect(m_email, &QLineEdit::textChanged, this, &ProblemReportView::updateState);
    updateState();
}

QSize ProblemReportView::sizeHint() const
{
    // The wrapped labels need the height that goes with the fixed width; a plain size hint
    // guesses their width and leaves the window too short.
    return QSize(minimumWidth(), layout()->totalHeightForWidth(minimumWidth()));
}

QString ProblemReportView::description() const
{
    return m_description->text();
}

QString ProblemReportView::email() const
{
    return m_email->text();
}

QString ProblemReportView::noteText() const
{
    if (m_canSend) {
        return QStringLiteral("Vellumet sends your report to its developers through its crash-reporting service. "
                              "It removes file paths, links, and email addresses from what you write, so add your "
                              "email above if you'd like a reply.");
    }
    return QStringLiteral("This build of Vellumet can't send reports. Please email ") + supportAddress
        + QStringLiteral(" instead.");
}

bool ProblemReportView::canSendNow() const
{
    return m_canSend && ProblemReport{description(), email(), m_diagnostics}.isSendable();
}

void ProblemReportView::sendReport()
{
    if (m_isSent || !canSendNow() || !m_send)
        return;
    // The report carries the text as typed; trimming is the event's business.
    m_isSent = m_send(ProblemReport{description(), email(), m_diagnostics});
    updateState();
}

void ProblemReportView::updateState()
{
    const QString trimmedEmail = email().trimmed();
    m_invalidEmail->setVisible(!m_isSent && !trimmedEmail.isEmpty() && !isValidProblemReportEmail(trimmedEmail));
    m_sendButton->setEnabled(canSendNow());
    m_editing->setVisible(!m_isSent);
    m_sent->setVisible(m_isSent);
    if (m_isSent) {
        m_sendButton->setDefault(false);
        m_doneButton->setDefault(true);
        m_doneButton->setFocus();
    }
}

} // namespace vl::app
