#pragma once

// Release notes: a small Markdown-like text, one block per line (title, heading, paragraph,
// callout, bullet), and the views that draw it without HTML: inline emphasis, strong emphasis,
// code and links are drawn as Markdown text, never as markup of the text's own choosing.
#include <QString>
#include <QStringList>
#include <QWidget>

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

    std::vector<Block> blocks;

    ReleaseNotesDocument() = default;
    explicit ReleaseNotesDocument(const QString& text);

    friend bool operator==(const ReleaseNotesDocument&, const ReleaseNotesDocument&) = default;
};

// The blocks, drawn top to bottom (spacing 10).
class ReleaseNotesBlocksView : public QWidget {
public:
    explicit ReleaseNotesBlocksView(const ReleaseNotesDocument& notes, QWidget* parent = nullptr);
};

} // namespace vl::maintenance
