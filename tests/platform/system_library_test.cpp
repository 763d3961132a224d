// A system library behind a front of its own: mapped only once something asks for its functions,
// then kept, with the functions its header declares; a missing library, or one that lacks a
// function, gives none.
#include "platform/engines/system_library.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

#include <sodium.h>

namespace {

using vl::platform::SystemLibrary;

struct SystemLibraryTestSodium {
    decltype(&sodium_init) init = nullptr;
    decltype(&crypto_generichash) genericHash = nullptr;

    bool resolve(const SystemLibrary& library)
    {
        return library.resolve(init, "sodium_init") && library.resolve(genericHash, "crypto_generichash");
    }
};

// One functions type per case: each type is loaded once per process.
template <int Case>
struct SystemLibraryTestMissing {
    static inline const char* function = nullptr;
    void (*found)() = nullptr;

    bool resolve(const SystemLibrary& library) { return library.resolve(found, function); }
};

TEST(SystemLibraryTest, TheLibraryIsMappedAtTheFirstAskAndItsFunctionsWork)
{
    // In a process of its own (the test program started again for this test alone): another test
    // of this run may have asked for libsodium already.
    const auto firstAsk = [] {
        // Nothing in this test program links libsodium: it is mapped by the front alone.
        const bool mappedBefore = SystemLibrary::isMapped("libsodium.so.23");
        const auto* sodium = SystemLibrary::functions<SystemLibraryTestSodium>("libsodium.so.23");
        const bool mappedAfter = SystemLibrary::isMapped("libsodium.so.23");
        const bool sameFunctions = SystemLibrary::functions<SystemLibraryTestSodium>("libsodium.so.23") == sodium;
        // BLAKE2b-128 of "abc", unkeyed.
        unsigned char out[16];
        const unsigned char input[] = {'a', 'b', 'c'};
        const bool hashed = sodium && sodium->init() >= 0
                            && sodium->genericHash(out, sizeof out, input, sizeof input, nullptr, 0) == 0
                            && QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex()
                                   == "cf4ab791c62b8d2b2109c90275287816";
        std::fprintf(stderr, "mapped before=%d after=%d same=%d hashed=%d\n", mappedBefore, mappedAfter, sameFunctions,
                     hashed);
        return !mappedBefore && mappedAfter && sameFunctions && hashed ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(firstAsk()), ::testing::ExitedWithCode(0), "mapped before=0 after=1 same=1 hashed=1");
}

TEST(SystemLibraryTest, AMissingLibraryOrFunctionGivesNone)
{
    SystemLibraryTestMissing<0>::function = "sodium_init";
    EXPECT_EQ(SystemLibrary::functions<SystemLibraryTestMissing<0>>("libvellumet-no-such-library.so.1"), nullptr);
    EXPECT_FALSE(SystemLibrary::isMapped("libvellumet-no-such-library.so.1"));

    SystemLibraryTestMissing<1>::function = "vellumet_no_such_function";
    EXPECT_EQ(SystemLibrary::functions<SystemLibraryTestMissing<1>>("libsodium.so.23"), nullptr);
    // Asked again, still none: the first answer stands.
    EXPECT_EQ(SystemLibrary::functions<SystemLibraryTestMissing<1>>("libsodium.so.23"), nullptr);

    const SystemLibrary absent("libvellumet-no-such-library.so.1");
    EXPECT_FALSE(absent.isOpen());
    void (*found)() = nullptr;
    EXPECT_FALSE(absent.resolve(found, "sodium_init"));
}

} // namespace
