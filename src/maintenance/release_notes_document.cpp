#include "maintenance/release_notes_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>

#include <optional>
#include <vector>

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

// A document that never loads a resource: a picture named by the notes is neither read from a
// file nor fetched.
class NoResourcesDocument final : public QTextDocument {
public:
    explicit NoResourcesDocument(QObject* parent)
        : QTextDocument(parent)
    {
        setResourceProvider([](const QUrl&) { return QVariant(); });
    }

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Whether the text needs the Markdown reader at all: most lines are plain words.
bool hasInlineMarkup(const QString& text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '*': case '_': case '`': case '[': case ']': case '!': case '<': case '>': case '&': case '\\':
        case '~': case '(':
            return true;
        default:
            break;
        }
    }
    return false;
}

// Inline Markdown only: no raw HTML, and each picture replaced by its description.
void insertInline(QTextCursor& cursor, const QString& text, const QTextCharFormat& format)
{
    if (!hasInlineMarkup(text)) {
        cursor.insertText(text, format);
        return;
    }
    QString escaped = text;
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    NoResourcesDocument inline_(nullptr);
    inline_.setMarkdown(escaped, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                | QTextDocument::MarkdownNoHTML));
    // Pictures out, last first so that positions stay valid.
    std::vector<std::pair<int, int>> pictures;
    std::vector<QString> descriptions;
    for (QTextBlock block = inline_.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat()) {
                pictures.emplace_back(fragment.position(), fragment.length());
                descriptions.push_back(fragment.charFormat().stringProperty(QTextFormat::ImageAltText));
            }
        }
    }
    for (size_t i = pictures.size(); i-- > 0;) {
        QTextCursor picture(&inline_);
        picture.setPosition(pictures[i].first);
        picture.setPosition(pictures[i].first + pictures[i].second, QTextCursor::KeepAnchor);
        picture.insertText(descriptions[i], QTextCharFormat());
    }
    QTextCursor all(&inline_);
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
    const QTextDocumentFragment fragment(all);
    cursor.insertFragment(fragment);
}

// Notes longer than any real ones are cut at the last line that fits.
QString cappedText(const QString& full)
{
    QString text = full;
    if (text.size() > ReleaseNotesDocument::maximumTextLength) {
        text.truncate(ReleaseNotesDocument::maximumTextLength);
        const qsizetype lastBreak = text.lastIndexOf(QLatin1Char('\n'));
        if (lastBreak > 0)
            text.truncate(lastBreak);
    }
    return text;
}

struct ParsedNotes {
    std::vector<ReleaseNotesDocument::Block> blocks;
    // Where in the text each block's first line begins.
    std::vector<qsizetype> starts;
};

ParsedNotes parseNotes(const QString& text)
{
    using Block = ReleaseNotesDocument::Block;
    ParsedNotes parsed;
    QStringList paragraph;
    QStringList callout;
    // The bullet that the next line of text continues (as Markdown continues a list item), until
    // a blank line or another block.
    std::optional<size_t> openBullet;
    qsizetype paragraphStart = 0;
    qsizetype calloutStart = 0;
    const auto push = [&](Block block, qsizetype start) {
        parsed.blocks.push_back(std::move(block));
        parsed.starts.push_back(start);
    };
    const auto flush = [&] {
        openBullet.reset();
        if (!paragraph.isEmpty())
            push({Block::Kind::paragraph, {paragraph.join(QLatin1Char(' '))}}, paragraphStart);
        if (!callout.isEmpty())
            push({Block::Kind::callout, callout}, calloutStart);
        paragraph.clear();
        callout.clear();
    };
    QStringList lines;
    std::vector<qsizetype> lineStarts{0};
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isLineBreak(c)) {
            lines.append(current);
            lineStarts.push_back(i + 1);
            current.clear();
        } else {
            current.append(c);
        }
    }
    lines.append(current);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString line = trimBlanks(lines.at(index));
        const qsizetype start = lineStarts[size_t(index)];
        if (line.startsWith(QLatin1Char('>'))) {
            openBullet.reset();
            if (!paragraph.isEmpty())
                flush();
            const QString rest = trimBlanks(line.mid(1));
            if (!rest.isEmpty()) {
                if (callout.isEmpty())
                    calloutStart = start;
                callout.append(rest);
            }
        } else if (line.isEmpty()) {
            flush();
        } else if (line.startsWith(QLatin1String("### "))) {
            flush();
            push({Block::Kind::heading, {line.mid(4)}}, start);
        } else if (line.startsWith(QLatin1String("## "))) {
            flush();
            push({Block::Kind::heading, {line.mid(3)}}, start);
        } else if (line.startsWith(QLatin1String("# "))) {
            flush();
            push({Block::Kind::title, {line.mid(2)}}, start);
        } else if (line.startsWith(QLatin1String("- "))) {
            flush();
            push({Block::Kind::bullet, {line.mid(2)}}, start);
            openBullet = parsed.blocks.size() - 1;
        } else if (openBullet) {
            QString& item = parsed.blocks[*openBullet].texts[0];
            item += QLatin1Char(' ') + line;
        } else {
            if (!callout.isEmpty())
                flush();
            if (paragraph.isEmpty())
                paragraphStart = start;
            paragraph.append(line);
        }
    }
    flush();
    return parsed;
}

} // namespace

ReleaseNotesDocument::ReleaseNotesDocument(const QString& full)
{
    blocks = parseNotes(cappedText(full)).blocks;
    if (blocks.size() > maximumBlockCount)
        blocks.resize(maximumBlockCount);
}

QString ReleaseNotesDocument::bounded(const QString& full)
{
    QString text = cappedText(full);
    const ParsedNotes parsed = parseNotes(text);
    if (parsed.blocks.size() > maximumBlockCount) {
        text.truncate(parsed.starts[maximumBlockCount]);
        while (!text.isEmpty() && isLineBreak(text.back()))
            text.chop(1);
    }
    return text;
}

ReleaseNotesBlocksView::ReleaseNotesBlocksView(const ReleaseNotesDocument& notes, QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("releaseNotes"));
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto* document = new NoResourcesDocument(this);
    document->setDocumentMargin(0);
    setDocument(document);

    using Kind = ReleaseNotesDocument::Block::Kind;
    const auto textFormat = [this](int pointSize, std::optional<QFont::Weight> weight) {
        QTextCharFormat format;
        format.setFontPointSize(pointSize);
        if (weight)
            format.setFontWeight(*weight);
        return format;
    };
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    bool first = true;
    const auto startBlock = [&](qreal topMargin, qreal leftMargin = 0, qreal indent = 0) {
        QTextBlockFormat format;
        format.setTopMargin(first ? 0 : 10 + topMargin);
        format.setLeftMargin(leftMargin);
        format.setTextIndent(indent);
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        first = false;
    };
    for (const auto& block : notes.blocks) {
        switch (block.kind) {
        case Kind::title:
            startBlock(0);
            insertInline(cursor, block.texts.value(0), textFormat(22, QFont::Bold));
            break;
        case Kind::heading:
            startBlock(8);
            insertInline(cursor, block.texts.value(0), textFormat(15, QFont::DemiBold));
            break;
        case Kind::paragraph:
            startBlock(0);
            insertInline(cursor, block.texts.value(0), textFormat(13, std::nullopt));
            break;
        case Kind::bullet:
            // A hanging indent: wrapped lines start under the text, not under the dot.
            startBlock(0, 14, -14);
            cursor.insertText(QStringLiteral("•  "), textFormat(13, std::nullopt));
            insertInline(cursor, block.texts.value(0), textFormat(13, std::nullopt));
            break;
        case Kind::callout: {
            startBlock(0);
            QTextFrameFormat frame;
            frame.setBackground(QColor(255, 149, 0, 31));
            frame.setPadding(12);
            frame.setBorder(0);
            cursor.insertFrame(frame);
            bool firstLine = true;
            for (const QString& line : block.texts) {
                if (!firstLine) {
                    QTextBlockFormat spaced;
                    spaced.setTopMargin(4);
                    cursor.insertBlock(spaced);
                }
                firstLine = false;
                const QString shown =
                    line.startsWith(QLatin1String("- ")) ? QStringLiteral("• ") + line.mid(2) : line;
                insertInline(cursor, shown, textFormat(13, std::nullopt));
            }
            cursor.movePosition(QTextCursor::End);
            break;
        }
        }
    }
    cursor.endEditBlock();
    // The view's own cursor moved along with the text inserted before it: back to the top.
    moveCursor(QTextCursor::Start);
}

} // namespace vl::maintenance
