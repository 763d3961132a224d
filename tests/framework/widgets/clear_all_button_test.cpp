#include "framework/widgets/clear_all_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using vl::app::ClearAllButton;

namespace {

class ClearAllButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(window.get());
        button = new ClearAllButton(QStringLiteral("Clear the history?"), QStringLiteral("This removes every item."),
                                    false, [this](bool shown) { reports.push_back(shown); }, [this] { ++clears; });
        column->addWidget(button);
        window->show();
    }
    // The button reports its alert gone when it is destroyed: before the fields it reports into.
    void TearDown() override { window.reset(); }

    void press()
    {
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    QPushButton* alertButton(const QString& name) const
    {
        return button->confirmation() ? button->confirmation()->findChild<QPushButton*>(name) : nullptr;
    }

    std::unique_ptr<QWidget> window;
    ClearAllButton* button = nullptr;
    std::vector<bool> reports;
    int clears = 0;
};

TEST_F(ClearAllButtonTest, PressingAsksWithTheCallersTexts)
{
    EXPECT_EQ(button->text(), QStringLiteral("Clear All"));
    EXPECT_FALSE(button->icon().isNull());
    press();
    ASSERT_NE(button->confirmation(), nullptr);
    EXPECT_EQ(button->confirmation()->text(), QStringLiteral("Clear the history?"));
    EXPECT_EQ(button->confirmation()->informativeText(), QStringLiteral("This removes every item."));
    ASSERT_NE(alertButton(QStringLiteral("clearAll.confirm")), nullptr);
    EXPECT_EQ(alertButton(QStringLiteral("clearAll.confirm"))->text(), QStringLiteral("Clear All"));
    EXPECT_EQ(alertButton(QStringLiteral("clearAll.cancel"))->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_EQ(clears, 0);
}

TEST_F(ClearAllButtonTest, ConfirmingClearsAndReportsTheAlertGone)
{
    press();
    QTest::mouseClick(alertButton(QStringLiteral("clearAll.confirm")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_FALSE(button->showsConfirmation());
    EXPECT_EQ(button->confirmation(), nullptr);
}

TEST_F(ClearAllButtonTest, CancelReportsTrueThenFalseAndNeverClears)
{
    press();
    QTest::mouseClick(alertButton(QStringLiteral("clearAll.cancel")), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));

    // Escape on the alert is a Cancel too.
    press();
    QTest::keyClick(button->confirmation(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ClearAllButtonTest, ADisabledButtonNeverAsks)
{
    button->setDisabled(true);
    press();
    button->click();
    EXPECT_EQ(button->confirmation(), nullptr);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ClearAllButtonTest, ClosingTheTabWhileAskingReportsFalseOnce)
{
    press();
    QPointer<QMessageBox> alert = button->confirmation();
    ASSERT_TRUE(alert);
    window->hide();
    QApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    window.reset();
    QApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true, false})) << "reported once";
    EXPECT_TRUE(alert.isNull() || !alert->isVisible());
    EXPECT_EQ(clears, 0);
}

TEST_F(ClearAllButtonTest, DestroyingTheButtonWhileAskingReportsFalse)
{
    press();
    delete button;
    QApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

} // namespace
