#include "platform/FreeImageStreamIO.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(FreeImageStreamIO, MovesWholeItemsAndReportsSeeksOnTheStreamsState) {
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  FreeImageIO io = platform::StreamFreeImageIO();
  const fi_handle handle = platform::StreamHandle(stream);

  char text[] = "abcdefghij";
  EXPECT_EQ(io.write_proc(text, 4, 2, handle), 2u);  // 8 bytes as two items of 4
  EXPECT_EQ(io.tell_proc(handle), 8);
  EXPECT_EQ(io.seek_proc(handle, 2, SEEK_SET), 0);
  char back[8] = {};
  // Six bytes are left: one whole item of 4.
  EXPECT_EQ(io.read_proc(back, 4, 2, handle), 1u);
  EXPECT_EQ(std::string(back, 6), std::string("cdefgh"));
  // The failed read's end-of-file state was cleared.
  EXPECT_EQ(io.seek_proc(handle, -3, SEEK_END), 0);
  EXPECT_EQ(io.tell_proc(handle), 5);
  EXPECT_EQ(io.seek_proc(handle, -1, SEEK_CUR), 0);
  EXPECT_EQ(io.tell_proc(handle), 4);
  EXPECT_EQ(io.seek_proc(handle, -100, SEEK_SET), -1);
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(io.read_proc(back, 0, 3, handle), 0u);
}

}  // namespace
