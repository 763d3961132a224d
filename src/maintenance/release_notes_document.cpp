#include "maintenance/release_notes_document.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vl::maintenance {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Inline Markdown only: no raw HTML reaches the label.
QLabel* inlineLabel(const QString& text, int pointSize, QFont::Weight weight)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::MarkdownText);
    QString escaped = text;
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    label->setText(escaped);
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

} // namespace

ReleaseNotesDocument::ReleaseNotesDocument(const QString& text)
{
    QStringList paragraph;
    QStringList callout;
    const auto flush = [&] {
        if (!paragraph.isEmpty())
            blocks.push_back({Block::Kind::paragraph, {paragraph.join(QLatin1Char(' '))}});
        if (!callout.isEmpty())
            blocks.push_back({Block::Kind::callout, callout});
        paragraph.clear();
        callout.clear();
    };
    QStringList lines;
    QString current;
    for (const QChar c : text) {
        if (isLineBreak(c)) {
            lines.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    lines.append(current);
    for (const QString& raw : lines) {
        const QString line = trimBlanks(raw);
        if (line.startsWith(QLatin1Char('>'))) {
            if (!paragraph.isEmpty())
                flush();
            const QString rest = trimBlanks(line.mid(1));
            if (!rest.isEmpty())
                callout.append(rest);
        } else if (line.isEmpty()) {
            flush();
        } else if (line.startsWith(QLatin1String("### "))) {
            flush();
            blocks.push_back({Block::Kind::heading, {line.mid(4)}});
        } else if (line.startsWith(QLatin1String("## "))) {
            flush();
            blocks.push_back({Block::Kind::heading, {line.mid(3)}});
        } else if (line.startsWith(QLatin1String("# "))) {
            flush();
            blocks.push_back({Block::Kind::title, {line.mid(2)}});
        } else if (line.startsWith(QLatin1String("- "))) {
            flush();
            blocks.push_back({Block::Kind::bullet, {line.mid(2)}});
        } else {
            if (!callout.isEmpty())
                flush();
            paragraph.append(line);
        }
    }
    flush();
}

ReleaseNotesBlocksView::ReleaseNotesBlocksView(const ReleaseNotesDocument& notes, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("releaseNotes"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (const auto& block : notes.blocks) {
        using Kind = ReleaseNotesDocument::Block::Kind;
        switch (block.kind) {
        case Kind::title:
            layout->addWidget(inlineLabel(block.texts.value(0), 22, QFont::Bold));
            break;
        case Kind::heading: {
            auto* label = inlineLabel(block.texts.value(0), 15, QFont::DemiBold);
            label->setContentsMargins(0, 8, 0, 0);
            layout->addWidget(label);
            break;
        }
        case Kind::paragraph:
            layout->addWidget(inlineLabel(block.texts.value(0), 13, QFont::Normal));
            break;
        case Kind::bullet: {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(6);
            auto* dot = inlineLabel(QStringLiteral("•"), 13, QFont::Normal);
            dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            dot->setAlignment(Qt::AlignTop);
            rowLayout->addWidget(dot, 0, Qt::AlignTop);
            rowLayout->addWidget(inlineLabel(block.texts.value(0), 13, QFont::Normal), 1);
            layout->addWidget(row);
            break;
        }
        case Kind::callout: {
            auto* box = new QFrame;
            box->setObjectName(QStringLiteral("releaseNotesCallout"));
            box->setStyleSheet(QStringLiteral("#releaseNotesCallout { background: rgba(255,149,0,31); border-radius: 8px; }"));
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->setContentsMargins(12, 12, 12, 12);
            boxLayout->setSpacing(4);
            for (const QString& line : block.texts) {
                const QString shown =
                    line.startsWith(QLatin1String("- ")) ? QStringLiteral("• ") + line.mid(2) : line;
                boxLayout->addWidget(inlineLabel(shown, 13, QFont::Normal));
            }
            layout->addWidget(box);
            break;
        }
        }
    }
}

} // namespace vl::maintenance
