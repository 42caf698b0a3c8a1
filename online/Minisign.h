// Ed25519 keys and detached signatures in the minisign text formats, so that
// operators can sign update packages with the stock minisign tool or with
// saltrun-sign, and the game checks them with libsodium.
//
// Public key file:  "untrusted comment: ..." line, then Base64 of
//                   "Ed" | key id (8) | public key (32).
// Signature block:  "untrusted comment: ..." line, Base64 of
//                   algorithm (2) | key id (8) | signature (64), then
//                   "trusted comment: <text>" and Base64 of the global
//                   signature over (signature | text).
// The algorithm "ED" signs the BLAKE2b-512 hash of the file (what minisign
// writes by default); the legacy "Ed" signs the file itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sodium.h>

namespace minisign {

constexpr size_t kKeyIdBytes = 8;
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSecretKeyBytes = 64;
constexpr size_t kSignatureBytes = 64;
constexpr size_t kHashBytes = 64;
// A signature block is four short lines; anything longer is not one.
constexpr size_t kMaxSignatureBlock = 4096;
constexpr size_t kMaxCommentBytes = 1024;

using KeyId = std::array<uint8_t, kKeyIdBytes>;

struct PublicKey {
  KeyId id{};
  std::array<uint8_t, kPublicKeyBytes> key{};
};

struct SecretKey {
  KeyId id{};
  std::array<uint8_t, kSecretKeyBytes> key{};  // seed followed by the public key
};

struct Signature {
  bool prehashed = true;  // "ED" rather than the legacy "Ed"
  KeyId id{};
  std::array<uint8_t, kSignatureBytes> signature{};
  std::string untrustedComment;
  std::string trustedComment;
  std::array<uint8_t, kSignatureBytes> globalSignature{};
};

// False when libsodium cannot be initialised (then nothing here is usable).
bool initialize();

// Strict Base64 (standard alphabet, "=" padding, no white space). Nothing
// when the text is not exactly that.
std::optional<std::string> decodeBase64(std::string_view text);
std::string encodeBase64(std::string_view bytes);

// Parses a public key file, or just its Base64 line. Nothing when malformed.
std::optional<PublicKey> parsePublicKey(std::string_view text);
std::string formatPublicKey(const PublicKey& key, std::string_view untrustedComment);

// Parses a secret key file. An encrypted key needs its password; a wrong one
// fails the key's checksum. `error` receives a reason on failure.
std::optional<SecretKey> parseSecretKey(std::string_view text, std::string_view password, bool* encrypted,
                                        std::string* error);

// Parses a signature block. `error` receives a reason on failure.
std::optional<Signature> parseSignature(std::string_view text, std::string* error);
std::string formatSignature(const Signature& signature);

// Incremental BLAKE2b-512 of a file's bytes, for prehashed signatures.
class Hasher {
public:
  Hasher();
  void update(const void* data, size_t length);
  std::array<uint8_t, kHashBytes> finish();

private:
  crypto_generichash_state state_;
};

// Checks both signatures against the key. For a prehashed signature `message`
// is the BLAKE2b-512 hash; for a legacy one the signed bytes themselves.
bool verify(const Signature& signature, const PublicKey& key, std::string_view message);

// Signs a hash (prehashed) with a trusted comment.
Signature sign(const SecretKey& key, const std::array<uint8_t, kHashBytes>& hash, std::string_view trustedComment,
               std::string_view untrustedComment);

}  // namespace minisign
