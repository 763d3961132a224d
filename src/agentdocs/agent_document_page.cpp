#include "agentdocs/agent_document_page.h"

#include "agentdocs/agent_document_writer.h"
#include "agentdocs/text_defusing.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace vl::agentdocs {

namespace {

const QString documentMarker = QStringLiteral("<!-- vellumet-agent-document version=1 -->");
const QString pointerTail = QStringLiteral(" tokens. Read it in parts if your tool limits file size.");

struct PartPointer {
    const char* heading;
    const char* lead;
    const char* file;
    bool fenced;
};

const PartPointer partPointers[] = {
    {"Transcript", "The transcript is in", "transcript.txt", true},
    {"Frames", "The frames are listed in", "frames.md", false},
    {"What the speaker seemed to ask for", "What the speaker seemed to ask for is in", "asks.md", false},
};

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString& line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isSpaceOrTab(line.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

qsizetype backtickRunAt(const QString& text, qsizetype index)
{
    qsizetype length = 0;
    while (index + length < text.size() && text.at(index + length) == QLatin1Char('`'))
        ++length;
    return length;
}

} // namespace

bool AgentDocumentPage::isDocumentText(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return (end < 0 ? text : text.left(end)) == documentMarker;
}

std::optional<QString> AgentDocumentPage::partText(const QString& agentFolder, const QString& fileName)
{
    const std::optional<QString> text = readUtf8(agentFolder + QLatin1Char('/') + fileName);
    const QString& header = AgentDocumentWriter::evidenceLine();
    if (!text || !text->startsWith(header))
        return std::nullopt;
    QString rest = text->mid(header.size());
    if (rest.endsWith(QLatin1Char('\n')))
        rest.chop(1);
    return rest;
}

QString AgentDocumentPage::inliningParts(const QString& text, const std::function<std::optional<QString>(const QString&)>& readPart)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        for (const PartPointer& part : partPointers) {
            const QString file = QString::fromUtf8(part.file);
            const QString start = QString::fromUtf8(part.lead) + QStringLiteral(" `") + file + QStringLiteral("`, about ");
            if (lines.at(i - 1) != QStringLiteral("## ") + QString::fromUtf8(part.heading) || !lines.at(i).startsWith(start)
                || !lines.at(i).endsWith(pointerTail))
                continue;
            if (const std::optional<QString> body = readPart(file)) {
                if (part.fenced) {
                    const QString fence(std::max(longestBacktickRun(*body) + 1, 3), QLatin1Char('`'));
                    lines[i] = fence + QStringLiteral("text\n") + *body + QStringLiteral("\n") + fence;
                } else {
                    lines[i] = *body;
                }
            }
            break;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> AgentDocumentPage::fullText(const QString& file)
{
    const std::optional<QString> text = readUtf8(file);
    if (!text || !isDocumentText(*text))
        return std::nullopt;
    const QString folder = QFileInfo(file).path();
    return inliningParts(*text, [&folder](const QString& name) { return partText(folder, name); });
}

AgentDocumentPage::Line AgentDocumentPage::runs(const QString& line)
{
    Line result;
    QString plain;
    qsizetype index = 0;
    while (index < line.size()) {
        const qsizetype tick = line.indexOf(QLatin1Char('`'), index);
        if (tick < 0) {
            plain += line.mid(index);
            break;
        }
        plain += line.mid(index, tick - index);
        const qsizetype length = backtickRunAt(line, tick);
        qsizetype search = tick + length;
        qsizetype closing = -1;
        while (search < line.size()) {
            const qsizetype next = line.indexOf(QLatin1Char('`'), search);
            if (next < 0)
                break;
            const qsizetype run = backtickRunAt(line, next);
            if (run == length) {
                closing = next;
                break;
            }
            search = next + run;
        }
        if (closing < 0) {
            plain += line.mid(tick, length);
            index = tick + length;
            continue;
        }
        if (!plain.isEmpty())
            result.append({plain, false});
        plain.clear();
        result.append({line.mid(tick + length, closing - tick - length), true});
        index = closing + length;
    }
    if (!plain.isEmpty())
        result.append({plain, false});
    return result;
}

std::optional<std::pair<QString, QString>> AgentDocumentPage::listItem(const QString& line)
{
    if (line.startsWith(QStringLiteral("- ")))
        return std::make_pair(QString(QChar(0x2022)), line.mid(2));
    qsizetype digits = 0;
    while (digits < line.size() && line.at(digits) >= QLatin1Char('0') && line.at(digits) <= QLatin1Char('9'))
        ++digits;
    if (digits == 0 || !line.mid(digits).startsWith(QStringLiteral(". ")))
        return std::nullopt;
    return std::make_pair(line.left(digits) + QStringLiteral("."), line.mid(digits + 2));
}

std::optional<AgentDocumentPage> AgentDocumentPage::parse(const QString& text)
{
    if (!isDocumentText(text))
        return std::nullopt;
    AgentDocumentPage page;
    std::optional<QString> fence;
    QStringList fenced;
    QStringList paragraph;
    QList<Item> items;
    bool pastPreamble = false;

    const auto flushParagraph = [&]() {
        if (paragraph.isEmpty())
            return;
        page.blocks.append({Block::Kind::paragraph, runs(paragraph.join(QLatin1Char(' '))), {}, {}});
        paragraph.clear();
    };
    const auto flushList = [&]() {
        if (items.isEmpty())
            return;
        page.blocks.append({Block::Kind::list, {}, items, {}});
        items.clear();
    };

    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeFirst();
    for (const QString& line : lines) {
        if (fence) {
            if (line == *fence) {
                page.blocks.append({Block::Kind::preformatted, {}, {}, fenced.join(QLatin1Char('\n'))});
                fence.reset();
                fenced.clear();
            } else {
                fenced.append(line);
            }
            continue;
        }
        const QString bare = trimmed(line);
        if (bare.isEmpty()) {
            flushParagraph();
            flushList();
            continue;
        }
        if (line.startsWith(QStringLiteral("```"))) {
            flushParagraph();
            flushList();
            fence = line.left(backtickRunAt(line, 0));
            continue;
        }
        if (line.startsWith(QLatin1Char('>')) && !pastPreamble) {
            flushParagraph();
            flushList();
            continue;
        }
        if (line.startsWith(QStringLiteral("# ")) || line.startsWith(QStringLiteral("## "))) {
            flushParagraph();
            flushList();
            const bool heading = line.startsWith(QStringLiteral("## "));
            if (heading)
                pastPreamble = true;
            page.blocks.append({heading ? Block::Kind::heading : Block::Kind::title, runs(line.mid(heading ? 3 : 2)), {}, {}});
            continue;
        }
        if (const auto item = listItem(line)) {
            flushParagraph();
            items.append({item->first, {runs(item->second)}});
            continue;
        }
        if (line.at(0) == QLatin1Char(' ') && !items.isEmpty()) {
            items.last().lines.append(runs(bare));
            continue;
        }
        flushList();
        paragraph.append(bare);
    }
    flushParagraph();
    flushList();
    if (fence)
        page.blocks.append({Block::Kind::preformatted, {}, {}, fenced.join(QLatin1Char('\n'))});
    return page;
}

} // namespace vl::agentdocs
