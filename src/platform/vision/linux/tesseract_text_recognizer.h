#pragma once

// Text recognition with tesseract's LSTM engine, one observation per text line. Language data
// comes from the installed tessdata folder (Debian: /usr/share/tesseract-ocr/5/tessdata), never
// from the network.
//
// Tesseract cannot detect the language of a text by itself: with automatic detection asked for,
// every installed language is loaded together (tesseract then reads each line in the script that
// fits best); otherwise the options' languages, or the recogniser's default languages.
//
// Each thread that calls recognize keeps one initialised engine for reuse (initialising costs
// far more than reading a line); engines are never shared between threads.
#include "platform/vision/text_recognizer.h"

namespace vl::platform {

class TesseractTextRecognizer final : public TextRecognizer {
public:
    // `dataPath` empty: tesseract's own default (TESSDATA_PREFIX, else the installed folder).
    explicit TesseractTextRecognizer(QString dataPath = {}, QStringList defaultLanguages = {QStringLiteral("eng")});

    std::vector<TextObservation> recognize(const QImage& image, const TextRecognitionOptions& options) const override;

    // The language codes whose data lies in the data folder (without "osd", which holds no
    // language).
    QStringList installedLanguages() const;
    // The folder the engine reads its data from.
    QString dataPath() const;

private:
    QString m_dataPath;
    QStringList m_defaultLanguages;
};

} // namespace vl::platform
