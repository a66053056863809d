// Large blocks of strings and arrays come back from the kept ones with what the last
// user left in them: every allocation must still hold what it promises (zeroes, its
// length, its closing zero), and a thread's kept blocks go with the thread.
#include "platform/com/blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/com/bstr.h"
#include "platform/com/safearray.h"

namespace {

// Leaves a freed large block full of nonzero bytes behind.
void LeaveDirtyBlock(size_t bytes) {
  BSTR dirty = SysAllocStringByteLen(nullptr, static_cast<UINT>(bytes));
  std::fill_n(reinterpret_cast<char*>(dirty), bytes, '\x5A');
  SysFreeString(dirty);
}

TEST(KeptBlocks, ReusedBlocksHoldWhatEachAllocationPromises) {
  for (size_t bytes : {size_t{40000}, size_t{100000}, size_t{3000000}}) {
    LeaveDirtyBlock(bytes);
    const UINT chars = static_cast<UINT>(bytes / 2 - 50);
    BSTR zeroed = SysAllocStringLen(nullptr, chars);
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(SysStringLen(zeroed), chars);
    EXPECT_TRUE(std::all_of(zeroed, zeroed + chars + 1, [](OLECHAR c) { return c == 0; })) << bytes;
    SysFreeString(zeroed);

    LeaveDirtyBlock(bytes);
    const std::u16string text(chars - 7, u'q');
    com::Bstr copy(text);
    EXPECT_EQ(copy.view(), text);
    EXPECT_EQ(copy.get()[text.size()], 0);  // closed right after the text, not at the old end

    LeaveDirtyBlock(bytes);
    com::SafeArrayPtr array(SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes - 300)));
    ASSERT_TRUE(array);
    com::SafeArrayAccess access(array.get());
    const char* data = access.data<char>();
    EXPECT_TRUE(std::all_of(data, data + bytes - 300, [](char c) { return c == 0; })) << bytes;
  }
}

// Under the leak checker, a kept block that outlived its thread is a leak.
TEST(KeptBlocks, AThreadsKeptBlocksAreFreedWhenItEnds) {
  std::thread([] {
    LeaveDirtyBlock(200000);
    SafeArrayDestroy(SafeArrayCreateVector(VT_UI1, 0, 500000));
  }).join();
}

}  // namespace
