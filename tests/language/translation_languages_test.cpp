// The language rules: codes, names, identification thresholds, the best match and the pairs.
#include "language/translation_languages.h"

#include <gtest/gtest.h>

namespace {

using vl::language::LanguageHypothesis;
using vl::language::TranslationLanguagePair;
using vl::language::TranslationLanguages;

TEST(TranslationLanguagesTest, NormalizedCodes)
{
    const struct {
        const char* identifier;
        const char* code;
    } cases[] = {
        {"zh-Hant-TW", "zh-Hant"}, {"zh", "zh"},       {"en_US", "en"},        {"en-GB", "en"},
        {"pt-BR", "pt"},           {"zh_hans_CN", "zh-Hans"}, {"123", "123"},  {"", ""},
        {"FR-ca", "fr"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranslationLanguages::normalizedCode(QString::fromUtf8(c.identifier)), QString::fromUtf8(c.code))
            << c.identifier;
}

TEST(TranslationLanguagesTest, SupportAndNames)
{
    EXPECT_FALSE(TranslationLanguages::isSupported(QStringLiteral("zh")));
    EXPECT_TRUE(TranslationLanguages::isSupported(QStringLiteral("zh-Hans-CN")));
    EXPECT_TRUE(TranslationLanguages::isSupported(QStringLiteral("es-MX")));
    EXPECT_EQ(TranslationLanguages::all().size(), 20u);
    EXPECT_EQ(TranslationLanguages::choices().front().value, QStringLiteral("ar"));
    EXPECT_EQ(TranslationLanguages::displayName(QStringLiteral("pt-BR")), QStringLiteral("Portuguese"));
    EXPECT_EQ(TranslationLanguages::displayName(QStringLiteral("sv")), QStringLiteral("Swedish"));
    EXPECT_EQ(TranslationLanguages::displayName(QStringLiteral("qqq")), QStringLiteral("qqq"));
}

TEST(TranslationLanguagesTest, DetectionThresholdsAndForms)
{
    const auto hypothesis = [](const char* language, double probability) {
        return std::optional<LanguageHypothesis>(LanguageHypothesis{QString::fromUtf8(language), probability});
    };
    const QString text = QStringLiteral("some longer text");
    const struct {
        std::optional<LanguageHypothesis> found;
        const char* fallback;
        const char* expected;
    } cases[] = {
        {hypothesis("fr", 0.99), "en", "fr"},
        {hypothesis("fr", 0.8), "en", "fr"},       // exactly the threshold is accepted
        {hypothesis("fr", 0.79), "en", "en"},      // below it is not
        {std::nullopt, "en", "en"},                // nothing reliable
        {hypothesis("un", 0.99), "en", "en"},      // undetermined
        {hypothesis("fr", 0.99), "fr-CA", "fr-CA"}, // the same language keeps the fallback's form
        {hypothesis("zh-Hant", 0.99), "zh-Hant", "zh-Hant"},
        {hypothesis("zh-Hant", 0.99), "zh-Hans", "zh-Hant"}, // another script of the same language
        {hypothesis("zh-Hans", 0.99), "zh", "zh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslationLanguages::detectLanguage(text, QString::fromUtf8(c.fallback), c.found),
                  QString::fromUtf8(c.expected))
            << c.fallback << " " << (c.found ? c.found->language.toStdString() : "none");
    }
    // A one-letter or blank text never asks the identifier.
    EXPECT_EQ(TranslationLanguages::detectLanguage(QStringLiteral(" x \n"), QStringLiteral("en"), hypothesis("fr", 1)),
              QStringLiteral("en"));
    EXPECT_EQ(TranslationLanguages::detectLanguage(QStringLiteral("   \n "), QStringLiteral("ja")), QStringLiteral("ja"));
}

TEST(TranslationLanguagesTest, IdentifiesFullSentences)
{
    const struct {
        const char* text;
        const char* language;
    } cases[] = {
        {"Le chat dort sur le canapé rouge pendant que les enfants jouent dans le jardin.", "fr"},
        {"El gato está durmiendo en el sofá rojo mientras los niños juegan en el jardín.", "es"},
        {"The cat is sleeping on the red sofa while the children play in the garden.", "en"},
        {"Кошка спит на красном диване, пока дети играют в саду, а бабушка готовит обед на кухне.", "ru"},
        {"猫在红色的沙发上睡觉，孩子们在花园里玩耍，奶奶在厨房里做午饭。", "zh-Hans"},
    };
    for (const auto& c : cases) {
        const auto found = TranslationLanguages::identify(QString::fromUtf8(c.text));
        ASSERT_TRUE(found) << c.text;
        EXPECT_EQ(found->language, QString::fromUtf8(c.language)) << c.text;
        EXPECT_GE(found->probability, 0.8) << c.text;
    }
    EXPECT_EQ(TranslationLanguages::detectLanguage(
                  QStringLiteral("Le chat dort sur le canapé rouge pendant que les enfants jouent dans le jardin."),
                  QStringLiteral("en")),
              QStringLiteral("fr"));
    EXPECT_FALSE(TranslationLanguages::identify(QStringLiteral("ok")));
}

TEST(TranslationLanguagesTest, BestMatch)
{
    const TranslationLanguagePair enJa{QStringLiteral("en"), QStringLiteral("ja")};
    EXPECT_EQ(TranslationLanguages::bestMatch(QStringLiteral("en"), {QStringLiteral("en-US"), QStringLiteral("ja-JP")}, enJa),
              QStringLiteral("ja-JP"));
    EXPECT_EQ(TranslationLanguages::bestMatch(QStringLiteral("fr"), {QStringLiteral("ja"), QStringLiteral("en-GB")}, enJa),
              QStringLiteral("en-GB"));
    EXPECT_EQ(TranslationLanguages::bestMatch(QStringLiteral("en"), {QStringLiteral("fr"), QStringLiteral("de")}, enJa),
              QStringLiteral("fr"));
    EXPECT_FALSE(TranslationLanguages::bestMatch(QStringLiteral("en"), {}, enJa));
    EXPECT_EQ(TranslationLanguages::excluding({QStringLiteral("en-US"), QStringLiteral("fr"), QStringLiteral("en")},
                                              QStringLiteral("en-GB")),
              QStringList{QStringLiteral("fr")});
}

TEST(TranslationLanguagesTest, Pairs)
{
    const struct {
        const char* mine;
        const char* other;
        const char* expectedMine;
        const char* expectedOther;
    } made[] = {
        {"en", "en-GB", "en", "ja"},
        {"fr", "fr", "fr", "en"},
        {"zh-Hant-TW", "ja", "zh-Hant", "ja"},
    };
    for (const auto& c : made) {
        const auto pair = TranslationLanguagePair::make(QString::fromUtf8(c.mine), QString::fromUtf8(c.other));
        EXPECT_EQ(pair.mine, QString::fromUtf8(c.expectedMine));
        EXPECT_EQ(pair.other, QString::fromUtf8(c.expectedOther));
    }
    const struct {
        QStringList preferred;
        const char* mine;
        const char* other;
    } suggested[] = {
        {{QStringLiteral("en-US")}, "en", "ja"},
        {{QStringLiteral("fr-FR"), QStringLiteral("en")}, "fr", "en"},
        {{QStringLiteral("sv-SE")}, "en", "ja"},
        {{}, "en", "ja"},
        {{QStringLiteral("zh-Hant-TW")}, "zh-Hant", "en"},
    };
    for (const auto& c : suggested) {
        const auto pair = TranslationLanguagePair::suggested(c.preferred);
        EXPECT_EQ(pair, (TranslationLanguagePair{QString::fromUtf8(c.mine), QString::fromUtf8(c.other)}))
            << c.preferred.join(',').toStdString();
    }
}

TEST(TranslationLanguagesTest, SuggestedPairGivesWayToAnInstalledOne)
{
    const std::vector<std::pair<QString, QString>> installed{
        {QStringLiteral("fr"), QStringLiteral("es")}, {QStringLiteral("en"), QStringLiteral("es")},
        {QStringLiteral("es"), QStringLiteral("en")}};
    // English and Japanese cannot be translated here: English and Spanish can.
    EXPECT_EQ(TranslationLanguagePair::suggested({QStringLiteral("en-US")}, installed),
              (TranslationLanguagePair{QStringLiteral("en"), QStringLiteral("es")}));
    // French and English cannot either; French and Spanish can.
    EXPECT_EQ(TranslationLanguagePair::suggested({QStringLiteral("fr")}, installed),
              (TranslationLanguagePair{QStringLiteral("fr"), QStringLiteral("es")}));
    // A pair that works stays, and so does one nothing installed can replace.
    const std::vector<std::pair<QString, QString>> enJa{{QStringLiteral("ja"), QStringLiteral("en")}};
    EXPECT_EQ(TranslationLanguagePair::suggested({QStringLiteral("en")}, enJa),
              (TranslationLanguagePair{QStringLiteral("en"), QStringLiteral("ja")}));
    EXPECT_EQ(TranslationLanguagePair::suggested({QStringLiteral("de")}, installed),
              (TranslationLanguagePair{QStringLiteral("de"), QStringLiteral("en")}));
}

} // namespace
