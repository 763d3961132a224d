#include "platform/vision/linux/tesseract_text_recognizer.h"

#include "platform/engines/openmp_regions.h"
#include "platform/vision/vision_engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace vl::platform {

namespace {

// Where Debian installs the data of tesseract 5.
const QString installedDataPath = QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");

// Screens are taken at about 96 dots per inch when the image does not say.
constexpr int screenDotsPerInch = 96;

struct Engine {
    QByteArray key; // data path, languages and engine mode it was initialised with
    std::unique_ptr<tesseract::TessBaseAPI> api;
};

tesseract::TessBaseAPI& engineFor(const QString& dataPath, const QString& languages, tesseract::OcrEngineMode mode)
{
    // Tesseract opens OpenMP regions; each runs on this thread alone.
    runOpenMpRegionsOnTheCallingThread();
    thread_local Engine engine;
    const QByteArray key = (dataPath + u'\n' + languages + u'\n' + QString::number(int(mode))).toUtf8();
    if (engine.api && engine.key == key)
        return *engine.api;
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray path = QFile::encodeName(dataPath);
    const QByteArray language = languages.toUtf8();
    if (api->Init(path.constData(), language.constData(), mode) != 0) {
        engine = {};
        throw TextRecognitionError("tesseract has no data for languages " + language.toStdString());
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // The page layout looks for tables among the text's columns by searching its grid again and
    // again: on a screen of aligned text (a terminal) that was a third of the reading. Nothing here
    // asks for tables, and the lines read from the test images and such a terminal stay the same
    // without it.
    api->SetVariable("textord_tabfind_find_tables", "0");
    engine.key = key;
    engine.api = std::move(api);
    return *engine.api;
}

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer(QString dataPath, QStringList defaultLanguages)
    : m_dataPath(std::move(dataPath))
    , m_defaultLanguages(std::move(defaultLanguages))
{
}

QString TesseractTextRecognizer::dataPath() const
{
    if (!m_dataPath.isEmpty())
        return m_dataPath;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    return prefix.isEmpty() ? installedDataPath : prefix;
}

QStringList TesseractTextRecognizer::installedLanguages() const
{
    QStringList languages;
    const QFileInfoList files =
        QDir(dataPath()).entryInfoList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.completeBaseName() != QLatin1String("osd"))
            languages.append(file.completeBaseName());
    }
    return languages;
}

std::vector<TextObservation> TesseractTextRecognizer::recognize(const QImage& image,
                                                                const TextRecognitionOptions& options) const
{
    if (image.isNull())
        throw TextRecognitionError("no image to read");
    QStringList languages = options.languages.isEmpty() ? m_defaultLanguages : options.languages;
    if (options.automaticallyDetectsLanguage) {
        const QStringList installed = installedLanguages();
        if (!installed.isEmpty())
            languages = installed;
    }
    const tesseract::OcrEngineMode mode = options.level == TextRecognitionLevel::accurate
        ? tesseract::OEM_LSTM_ONLY
        : tesseract::OEM_DEFAULT;
    tesseract::TessBaseAPI& api = engineFor(dataPath(), languages.join(u'+'), mode);

    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    const int dotsPerInch = image.dotsPerMeterX() > 0 ? qRound(image.dotsPerMeterX() * 0.0254) : screenDotsPerInch;
    api.SetSourceResolution(dotsPerInch > 0 ? dotsPerInch : screenDotsPerInch);
    if (api.Recognize(nullptr) != 0) {
        api.Clear();
        throw TextRecognitionError("tesseract could not read the image");
    }

    std::vector<TextObservation> observations;
    const double width = gray.width();
    const double height = gray.height();
    std::unique_ptr<tesseract::ResultIterator> line(api.GetIterator());
    if (line) {
        do {
            if (line->Empty(tesseract::RIL_TEXTLINE))
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (!line->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            TextObservation observation;
            observation.boundingBox =
                QRectF(left / width, top / height, (right - left) / width, (bottom - top) / height);
            std::unique_ptr<char[]> text(line->GetUTF8Text(tesseract::RIL_TEXTLINE));
            const QString string = text ? QString::fromUtf8(text.get()).trimmed() : QString();
            if (!string.isEmpty())
                observation.candidates.push_back({string, line->Confidence(tesseract::RIL_TEXTLINE) / 100.0f});
            observations.push_back(std::move(observation));
        } while (line->Next(tesseract::RIL_TEXTLINE));
    }
    api.Clear();
    return observations;
}

} // namespace vl::platform

// The vision module's entry (see EngineModules).
extern "C" __attribute__((visibility("default"))) const void* vl_engine_vision()
{
    static const vl::platform::VisionEngine engine{[]() -> std::unique_ptr<vl::platform::TextRecognizer> {
        return std::make_unique<vl::platform::TesseractTextRecognizer>();
    }};
    return &engine;
}
