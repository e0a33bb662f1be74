// SHA-256 against the published test vectors (FIPS 180-4 examples), fed whole and in
// pieces, and the checksum line in the form sha256sum -c reads.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace melvaro {
namespace {

std::string Digest(const std::string& text, size_t piece) {
  TSha256 sha;
  for (size_t at = 0; at < text.size(); at += piece)
    sha.Update(reinterpret_cast<const uint8_t*>(text.data()) + at,
               std::min(piece, text.size() - at));
  return sha.FinalHex();
}

TEST(Sha256, PublishedVectorsWholeAndInPieces) {
  EXPECT_EQ(Digest("", 1), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const std::string abc = "abc";
  const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  for (size_t piece : {1u, 3u, 7u, 64u}) {
    EXPECT_EQ(Digest(abc, piece),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest(two, piece),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  }
}

TEST(Sha256, TheLineSha256sumReads) {
  EXPECT_EQ(Sha256SumLine("ab12", "disc.iso"), "ab12  disc.iso\n");
  // GNU sha256sum's escaped form for a name with a backslash or a line feed.
  EXPECT_EQ(Sha256SumLine("ab12", "a\\b\nc.iso"), "\\ab12  a\\\\b\\nc.iso\n");
}

}  // namespace
}  // namespace melvaro
