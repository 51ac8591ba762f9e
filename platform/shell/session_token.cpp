/*
 * Makes the per-launch token from 32 bytes of OpenSSL randomness, and fails rather than returning
 * a weaker token when that source fails. Tokens are compared with CRYPTO_memcmp after a length
 * check.
 */
#include "platform/shell/session_token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "base/textfmt.h"

namespace mt::platform::shell {

Result<std::string> NewSessionToken() {
  unsigned char raw[32];
  if (RAND_bytes(raw, sizeof raw) != 1) return Fail("session token: secure random source failed");
  return Sprintf("%x", std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace mt::platform::shell
