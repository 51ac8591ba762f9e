/*
 * Computes a SHA-1 digest with OpenSSL's one-shot EVP_Digest and hex-encodes its len bytes through
 * HexLower.
 */
#include "base/sha1.h"

#include <openssl/evp.h>

#include "base/strings.h"

namespace mt {

std::string Sha1Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha1(), nullptr);
  return strings::HexLower(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace mt
