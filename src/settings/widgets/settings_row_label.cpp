#include "settings/widgets/settings_row_label.h"

#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"

#include <QVBoxLayout>

namespace vl::settings {

namespace {

// A label that shows one line and elides the rest instead of pushing its row wider.
class ElidingLabel : public SettingsLabel {
public:
    using SettingsLabel::SettingsLabel;
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip({});
        updateElision();
    }
    QSize minimumSizeHint() const override { return QSize(0, SettingsLabel::minimumSizeHint().height()); }
    QSize sizeHint() const override
    {
        return QSize(fontMetrics().horizontalAdvance(m_full), SettingsLabel::sizeHint().height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        SettingsLabel::resizeEvent(event);
        updateElision();
    }

private:
    void updateElision() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()))); }
    QString m_full;
};

} // namespace

SettingsRowLabel::SettingsRowLabel(const QString& title, std::optional<QString> subtitle, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new SettingsLabel(title, this);
    m_title->setAccessibleName(title);
    column->addWidget(m_title);
    if (subtitle) {
        m_subtitle = new SettingsLabel(*subtitle, this);
        m_subtitle->setFont(systemFont(11));
        m_subtitle->setWordWrap(true);
        m_subtitle->setColorRule(&SettingsPalette::secondary);
        m_subtitle->setAccessibleName(*subtitle);
        column->addWidget(m_subtitle);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SettingsRowLabel::setSingleLine(bool singleLine)
{
    // Swap the labels for eliding ones that keep the same texts, fonts and colours.
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto replace = [&](SettingsLabel*& label, bool secondary) {
        if (!label || !singleLine)
            return;
        auto* elided = new ElidingLabel(QString(), this);
        elided->setFont(label->font());
        if (secondary)
            elided->setColorRule(&SettingsPalette::secondary);
        elided->setAccessibleName(label->accessibleName());
        elided->setFullText(label->text());
        elided->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->replaceWidget(label, elided);
        delete label;
        label = elided;
    };
    replace(m_title, false);
    replace(m_subtitle, true);
}

} // namespace vl::settings
