#pragma once
// The card shown while an edited take is exported, and the banner shown when the export failed,
// with "Save Original" and "Try Again". Plain views over the values the review window passes.
#include "recording/edit/recording_export_failure.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

namespace vl::recording {

class RecordingExportProgress final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingExportProgress(QWidget* parent = nullptr);
    void setProgress(double progress);
    // "42%": the progress times 100, floored; not clamped.
    static QString percentText(double progress);
    QString percentShown() const;
    int barValue() const;

private:
    QLabel* m_percent = nullptr;
    QProgressBar* m_bar = nullptr;
};

class RecordingExportFailureBanner final : public QWidget {
    Q_OBJECT
public:
    RecordingExportFailureBanner(RecordingExportFailure failure, std::function<void()> saveOriginal,
                                 std::function<void()> tryAgain, QWidget* parent = nullptr);
    struct Texts {
        QString title;
        QString detail;
    };
    static Texts texts(RecordingExportFailure failure);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vl::recording
