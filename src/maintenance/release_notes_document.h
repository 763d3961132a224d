#pragma once

// Release notes: a small Markdown-like text, one block per line (title, heading, paragraph,
// callout, bullet), and the view that draws it without HTML: inline emphasis, strong emphasis,
// code and links are drawn as Markdown text, never as markup of the text's own choosing. The
// notes come from the feed: the text is capped, laid out in one document view, and pictures are
// never loaded (no file, no network): a picture shows as its description.
#include <QString>
#include <QStringList>
#include <QTextEdit>

#include <optional>
#include <variant>
#include <vector>

namespace vl::maintenance {

struct ReleaseNotesDocument {
    struct Block {
        enum class Kind { title, heading, paragraph, callout, bullet };
        Kind kind = Kind::paragraph;
        QStringList texts; // one text; a callout has one per line

        friend bool operator==(const Block&, const Block&) = default;
    };

    // Longer notes are cut at the last line that fits.
    static constexpr qsizetype maximumTextLength = 256 * 1024;
    // Blocks after these are left out: each is laid out (and its inline Markdown read) before the
    // window shows, and real notes have a few dozen.
    static constexpr size_t maximumBlockCount = 500;

    std::vector<Block> blocks;

    ReleaseNotesDocument() = default;
    explicit ReleaseNotesDocument(const QString& text);

    // The text as far as these notes read it: cut at the last line that fits and before the
    // line that would begin a block past the last one kept. For views that draw the notes'
    // Markdown themselves, so that they are bounded like these.
    static QString bounded(const QString& text);

    friend bool operator==(const ReleaseNotesDocument&, const ReleaseNotesDocument&) = default;
};

// The blocks, drawn top to bottom (spacing 10) in one read-only document view that scrolls.
class ReleaseNotesBlocksView : public QTextEdit {
public:
    explicit ReleaseNotesBlocksView(const ReleaseNotesDocument& notes, QWidget* parent = nullptr);
};

} // namespace vl::maintenance
