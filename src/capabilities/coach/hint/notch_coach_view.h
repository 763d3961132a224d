#pragma once

// The coach hint at the top centre of the screen: the application's icon with the action and the
// application's name, then the shortcut as glowing keycaps, on a black shape with square top
// corners, rounded bottom corners and a rainbow border that fades out towards the top edge. With
// a notch the texts sit left of it and the keys right of it, each side equally wide; without one
// (every Linux screen) they share one row at least 340 wide.
//
// The keys read as the application itself shows its menu shortcuts: "⌘N" is "Ctrl" "N".
#include "framework/notices/notch_notice_presenting.h"

#include <QIcon>
#include <QWidget>

namespace vl::coach {

class NotchCoachView final : public QWidget {
    Q_OBJECT
public:
    NotchCoachView(app::NotchCoachPresentation presentation, QIcon icon, double notchWidth, double notchHeight,
                   QWidget* parent = nullptr);

    // The factory the notice presenter calls for each hint.
    static QWidget* make(const app::NotchCoachPresentation& presentation, const QIcon& icon, double notchWidth,
                         double height);

    // The keycap texts as shown: the Linux in-window names of the presentation's keys.
    static QStringList shownKeys(const QStringList& glyphKeys);
    // The width W of each side (texts and keys) in the notch layout.
    static int sideWidth(const QString& action, const QString& application, const QStringList& keys);

    const app::NotchCoachPresentation& presentation() const { return m_presentation; }
    const QStringList& keys() const { return m_keys; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kPadding = 24; // room for the shadow

    QRect contentRect() const;

    app::NotchCoachPresentation m_presentation;
    QIcon m_icon;
    double m_notchWidth;
    double m_notchHeight;
    QStringList m_keys;
};

} // namespace vl::coach
