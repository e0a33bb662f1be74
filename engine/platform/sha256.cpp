/*
 * Computes SHA-256 digests through an OpenSSL EVP context held as an opaque pointer, hashes a file
 * in 1 MiB reads, and writes the sha256sum line for an image beside it. FinalHex resets the
 * context, so one TSha256 can hash several streams in turn.
 */
#include "platform/sha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/atomic_file.h"

namespace melvaro {

TSha256::TSha256() : context_(EVP_MD_CTX_new()) {
  Reset();
}

TSha256::~TSha256() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void TSha256::Reset() {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr);
}

void TSha256::Update(const uint8_t* data, size_t length) {
  // A zero length skips the call, so a null data pointer with no bytes never reaches OpenSSL.
  if (length > 0) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, length);
}

std::string TSha256::FinalHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length);
  Reset();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte gives two digits, high nibble first: 0xA7 gives "a7".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

std::string Sha256OfFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  TSha256 sha;
  std::vector<uint8_t> buffer(size_t{1} << 20);
  bool whole = false;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried; any other error ends the loop with whole false,
    // so a digest of part of the file is never returned.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    sha.Update(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  return whole ? sha.FinalHex() : std::string();
}

bool WriteSha256File(const std::string& image, const std::string& hexDigest, std::string* error) {
  const size_t slash = image.rfind('/');
  // Only the name after the last slash goes into the line: "/tmp/x.iso" is listed as "x.iso".
  const std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
  return WriteFileAtomically(image + ".sha256", Sha256SumLine(hexDigest, name), false, error);
}

std::string Sha256SumLine(const std::string& hexDigest, const std::string& fileName) {
  // A name with a backslash or a line feed is escaped, the line marked by a backslash
  // in front, as GNU sha256sum writes and reads it.
  if (fileName.find_first_of("\\\n") == std::string::npos)
    return hexDigest + "  " + fileName + "\n";
  std::string escaped;
  for (const char c : fileName)
    escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
  return "\\" + hexDigest + "  " + escaped + "\n";
}

}  // namespace melvaro
