// A recogniser may deliver one finished span more than once (a final result repeated, or a final
// that restates the partial it closes); the transcript holds it once.
#include "speech/dictation/dictation_transcript_assembler.h"

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using speech::DictationTranscriptAssembler;
using speech::DictationTranscriptUpdate;

TEST(DictationRepeatedFinalTest, ASpanDeliveredAgainIsInTheTranscriptOnce)
{
    using U = DictationTranscriptUpdate;
    struct Case {
        const char* name;
        QList<U> updates;
        QString transcript;
        qsizetype spans;
    };
    const QList<Case> cases{
        {"a final delivered twice", {{"hello there", 0.2, 1.1, true}, {"hello there", 0.2, 1.1, true}}, "hello there", 1},
        {"a final repeated untimed", {{"hello there", 0.2, 1.1, true}, {"hello there", 0, 0, true}}, "hello there", 1},
        {"a final repeated with other spacing", {{"hello there", 0.2, 1.1, true}, {"  hello there\n", 0.2, 1.1, true}},
         "hello there", 1},
        {"a final after its own partial across a gap",
         {{"how are you", 0.2, 1.1, false}, {"how are you", 1.5, 2.4, true}}, "how are you", 1},
        {"a repeated final after an earlier span",
         {{"first", 0.1, 0.5, true}, {"second part", 0.9, 1.6, true}, {"second part", 0.9, 1.6, true}},
         "first second part", 2},
        {"the same words again later are kept",
         {{"yes", 0.1, 0.3, true}, {"no", 0.6, 0.8, true}, {"yes", 1.2, 1.4, true}}, "yes no yes", 3},
    };
    for (const Case& c : cases) {
        DictationTranscriptAssembler assembler;
        for (const U& update : c.updates)
            assembler.apply(update);
        EXPECT_EQ(assembler.transcript(), c.transcript) << c.name;
        EXPECT_EQ(assembler.completedSpans.size(), c.spans) << c.name;
        EXPECT_FALSE(assembler.activeUpdate) << c.name;
    }
}

} // namespace
} // namespace vl::test
