#pragma once

// A section's title above a list: 13-point text in the secondary colour.
#include <QLabel>

namespace vl::quicksearch {

class QuickSearchSectionHeader final : public QLabel {
    Q_OBJECT
public:
    explicit QuickSearchSectionHeader(const QString& title, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();
};

} // namespace vl::quicksearch
