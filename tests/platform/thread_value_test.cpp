#include "quenzil/platform/thread_value.h"

#include <gtest/gtest.h>

#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using quenzil::platform::ThreadValue;
struct FirstTag;
struct SecondTag;

// Each thread starts at 0 and sees only its own value; two tags are two values.
TEST(ThreadValue, EachThreadAndTagHasItsOwn) {
    ThreadValue<FirstTag>::Set(11);
    ThreadValue<SecondTag>::Set(22);
    std::uintptr_t seenFirst = 1, seenSecond = 1, setInThread = 0;
    std::thread([&] {
        seenFirst = ThreadValue<FirstTag>::Get();
        seenSecond = ThreadValue<SecondTag>::Get();
        ThreadValue<FirstTag>::Set(33);
        setInThread = ThreadValue<FirstTag>::Get();
    }).join();
    EXPECT_EQ(seenFirst, 0u);
    EXPECT_EQ(seenSecond, 0u);
    EXPECT_EQ(setInThread, 33u);
    EXPECT_EQ(ThreadValue<FirstTag>::Get(), 11u);
    EXPECT_EQ(ThreadValue<SecondTag>::Get(), 22u);
    ThreadValue<FirstTag>::Set(0);
    ThreadValue<SecondTag>::Set(0);
}

#if defined(_WIN32)
// Reading the value between a failed call and GetLastError keeps the error.
TEST(ThreadValue, ReadingKeepsTheLastError) {
    SetLastError(ERROR_ACCESS_DENIED);
    (void)ThreadValue<FirstTag>::Get();
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}
#endif

}  // namespace
