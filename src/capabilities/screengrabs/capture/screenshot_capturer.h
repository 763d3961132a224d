#pragma once

// Takes screenshots for ScreenGrabs: chooses the file names ("Screenshot 2026-03-07 at
// 09.05.31.png", a numbered one per further display), keeps two captures that start close
// together from choosing the same names, has the runner write them into the screenshots folder,
// marks every finished file as a screen capture and reports the files that exist afterwards.
//
// Main thread only.
#include "capabilities/screengrabs/capture/screenshot_capture_running.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

namespace vl::foundation {
class FileManager;
}

namespace vl::screengrabs {

class ScreenshotCapturer final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::shared_ptr<ScreenshotCaptureRunning> runner;
        std::function<QString()> folder;
        std::function<QDateTime()> now;
        std::function<int()> displayCount;
        foundation::FileManager* fileManager = nullptr; // none: the standard one
    };

    explicit ScreenshotCapturer(Environment environment, QObject* parent = nullptr);

    // `willCapture` gets the chosen files before the runner starts; `completion` the files that
    // exist afterwards, on the main thread, after capture() has returned.
    void capture(ScreenshotCaptureKind kind, const QRect& rect, const std::function<void(const QStringList&)>& willCapture,
                 std::function<void(const QStringList&)> completion);

    const QSet<QString>& writing() const { return m_writing; }

    // "Screenshot " + the local time as "yyyy-MM-dd 'at' HH.mm.ss".
    static QString baseName(const QDateTime& date);
    // The base name + ".png", then " (2).png", " (3).png", ... up to `count`.
    static QStringList fileNames(const QString& baseName, int count, const QString& folder);

private:
    Environment m_environment;
    QSet<QString> m_writing;
};

} // namespace vl::screengrabs
