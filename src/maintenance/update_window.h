#pragma once

// The update window of checks the user asks for: up to date, an update available (its notes,
// Skip This Version, Remind Me Later, Install Update, Version History), or a failure.
#include "maintenance/update_engine.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vl::maintenance {

class UpdateWindow : public QWidget {
public:
    explicit UpdateWindow(QWidget* parent = nullptr);

    void showUpToDate(const QString& runningVersion);
    // `downloaded`: Install Update installs at once; else it waits for the download.
    void showAvailable(const UpdateItem& item, const QString& runningVersion);
    void showFailure(const QString& message);

    std::function<void()> onSkip;
    std::function<void()> onLater;
    std::function<void()> onInstall;
    std::function<void()> onVersionHistory;

    QString titleText() const;
    QString messageText() const;

private:
    void reset();

    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_buttons = nullptr;
};

} // namespace vl::maintenance
