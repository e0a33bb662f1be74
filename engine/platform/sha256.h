// SHA-256 (FIPS 180-4) of a byte stream fed in pieces, through OpenSSL's libcrypto.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace melvaro {

class TSha256 {
 public:
  TSha256();
  ~TSha256();
  TSha256(const TSha256&) = delete;
  TSha256& operator=(const TSha256&) = delete;

  // Starts a new digest; what was fed before is dropped.
  void Reset();
  void Update(const uint8_t* data, size_t length);
  // The digest of everything fed since the last Reset, as 64 lower-case hex digits (the
  // form sha256sum prints). The digest is then reset.
  std::string FinalHex();

 private:
  void* context_;  // EVP_MD_CTX
};

// The SHA-256 of a file's bytes (hex), or empty when it cannot be read whole.
std::string Sha256OfFile(const std::string& path);

// Writes `image` + ".sha256" beside the image: the line of Sha256SumLine with the
// image's file name (no folder), as sha256sum -c reads it from the image's folder. False
// with `error` set (naming the file and the reason) when it cannot be written.
bool WriteSha256File(const std::string& image, const std::string& hexDigest, std::string* error);

// The line sha256sum -c reads for a file: the digest, two blanks (text mode) and the
// file's name, with a line feed.
std::string Sha256SumLine(const std::string& hexDigest, const std::string& fileName);

}  // namespace melvaro
