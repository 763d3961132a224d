#pragma once

// The floating window of the permission assistant: frameless, transparent around its card, above
// other windows (also those of other applications), shown without taking the keyboard from the
// application the user works in, and kept while the program is in the background. It lays its one
// card out in a fixed area of 560 by 92 (taller when the card's text needs it) and replaces it when
// another card is shown. A card whose text changes while it shows is fitted and cut again, so that
// it shows whole, its close button included.
#include <QPointer>
#include <QWidget>

namespace vl::permissions {

class PermissionAssistantPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize contentSize{560, 92};

    explicit PermissionAssistantPanel(QWidget* parent = nullptr);

    // Takes the card and shows it centred in the panel; the previous card is deleted.
    void setCard(QWidget* card);
    QWidget* card() const { return m_card; }

    QSize sizeHint() const override { return contentSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes the card and the panel to what the card needs now, and cuts the panel to it.
    void fitCard();

    QPointer<QWidget> m_card;
    bool m_fitPending = false;
};

} // namespace vl::permissions
