#include "support/observable.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>
#include <QString>

using vl::support::setIfChanged;

namespace {

class Model : public QObject {
    Q_OBJECT
public:
    QString title() const { return m_title; }
    bool setTitle(const QString& title) { return setIfChanged(m_title, title, this, &Model::titleChanged); }
    int count() const { return m_count; }
    bool setCount(int count) { return setIfChanged(m_count, count, this, &Model::countChanged); }

Q_SIGNALS:
    void titleChanged();
    void countChanged(int count);

private:
    QString m_title;
    int m_count = 0;
};

TEST(Observable, SignalsOnlyRealChanges)
{
    Model model;
    QSignalSpy titles(&model, &Model::titleChanged);
    QStringList seenBySlots;
    QObject::connect(&model, &Model::titleChanged, [&] { seenBySlots << model.title(); });

    struct Step {
        QString value;
        bool changes;
    };
    const Step steps[] = {{"", false}, {"Inbox", true}, {"Inbox", false}, {"inbox", true}, {"", true}};
    for (const Step& step : steps) {
        EXPECT_EQ(model.setTitle(step.value), step.changes) << step.value.toStdString();
        EXPECT_EQ(model.title(), step.value);
    }
    EXPECT_EQ(titles.count(), 3);
    // Slots run after the field is written, so they read the new value.
    EXPECT_EQ(seenBySlots, (QStringList{"Inbox", "inbox", ""}));
}

TEST(Observable, SignalWithArgumentCarriesTheNewValue)
{
    Model model;
    QSignalSpy counts(&model, &Model::countChanged);
    EXPECT_FALSE(model.setCount(0));
    EXPECT_TRUE(model.setCount(5));
    EXPECT_FALSE(model.setCount(5));
    EXPECT_TRUE(model.setCount(-1));
    ASSERT_EQ(counts.count(), 2);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 5);
    EXPECT_EQ(counts.at(1).at(0).toInt(), -1);
}

} // namespace

#include "observable_test.moc"
