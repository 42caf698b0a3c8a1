/*
 * Reads and writes minisign public keys, secret keys and four-line signature blocks, and signs and
 * verifies with libsodium's Ed25519 and BLAKE2b. initialize must succeed before the other calls,
 * since they rely on libsodium. Parsers return nullopt on any malformed input, with a reason in
 * *error for secret keys and signatures, so that pointer must not be null. Signing runs Hasher
 * over the data, then sign over the resulting hash; formatSignature writes the block, and
 * parseSignature followed by verify checks it.
 */
#include "online/Minisign.h"

#include <cstring>

namespace minisign {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits off the next line (without its "\n" or "\r\n"); false at the end.
bool nextLine(std::string_view& text, std::string_view* line) {
  // Example: "a\r\nb\n" gives "a", then "b", then false; a final "\n" never yields an extra empty
  // line, but "\n" alone yields one empty line.
  if (text.empty()) return false;
  size_t end = text.find('\n');
  std::string_view found = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  if (!found.empty() && found.back() == '\r') found.remove_suffix(1);
  *line = found;
  return true;
}

// Tabs are allowed: minisign's default comment separates fields with one.
bool hasControl(std::string_view text) {
  for (unsigned char c : text)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;
  return false;
}

uint64_t loadLe64(const uint8_t* bytes) {
  uint64_t value = 0;
  // Reads the eight bytes least significant first.
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

bool initialize() { return sodium_init() >= 0; }

std::optional<std::string> decodeBase64(std::string_view text) {
  // Only padded input is accepted: 8 characters size a 6-byte buffer, and written comes out
  // smaller when the text ends in padding.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  size_t written = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &written, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(written);
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<PublicKey> parsePublicKey(std::string_view text) {
  std::string_view line;
  if (!nextLine(text, &line)) return std::nullopt;
  // The untrusted comment line is optional; without it the first line must itself be the Base64
  // key.
  if (line.starts_with(kUntrusted) && !nextLine(text, &line)) return std::nullopt;
  auto bytes = decodeBase64(line);
  // The decoded key is "Ed", the key id, then the public key bytes, so any other size or prefix is
  // refused.
  if (!bytes || bytes->size() != 2 + kKeyIdBytes + kPublicKeyBytes || bytes->compare(0, 2, "Ed") != 0)
    return std::nullopt;
  PublicKey key;
  std::memcpy(key.id.data(), bytes->data() + 2, kKeyIdBytes);
  std::memcpy(key.key.data(), bytes->data() + 2 + kKeyIdBytes, kPublicKeyBytes);
  return key;
}

std::string formatPublicKey(const PublicKey& key, std::string_view untrustedComment) {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(key.id.data()), kKeyIdBytes);
  raw.append(reinterpret_cast<const char*>(key.key.data()), kPublicKeyBytes);
  return std::string(kUntrusted) + std::string(untrustedComment) + "\n" + encodeBase64(raw) + "\n";
}

std::optional<SecretKey> parseSecretKey(std::string_view text, std::string_view password, bool* encrypted,
                                        std::string* error) {
  // "Ed" | kdf (2) | "B2" | salt (32) | opslimit (8) | memlimit (8) | key id (8) | key (64) | checksum (32)
  constexpr size_t kSaltAt = 6, kOpsAt = 38, kMemAt = 46, kSecretAt = 54, kSecretLength = 104;
  std::string_view line;
  if (!nextLine(text, &line) || (line.starts_with(kUntrusted) && !nextLine(text, &line))) {
    *error = "empty key file";
    return std::nullopt;
  }
  auto bytes = decodeBase64(line);
  // The layout sums to 54 + 104 = 158 bytes, and its offsets follow: 2 + 2 + 2 = 6 for the salt, 6
  // + 32 = 38, then 46 and 54.
  if (!bytes || bytes->size() != kSecretAt + kSecretLength || bytes->compare(0, 2, "Ed") != 0 ||
      bytes->compare(4, 2, "B2") != 0) {
    *error = "not a minisign secret key";
    return std::nullopt;
  }
  auto* raw = reinterpret_cast<uint8_t*>(bytes->data());
  bool scrypt = bytes->compare(2, 2, "Sc") == 0;
  // "Sc" marks a password-encrypted key and two zero bytes an unencrypted one; anything else is
  // refused.
  if (!scrypt && !(raw[2] == 0 && raw[3] == 0)) {
    *error = "unknown key derivation";
    return std::nullopt;
  }
  if (encrypted) *encrypted = scrypt;
  uint8_t* secret = raw + kSecretAt;
  if (scrypt) {
    uint64_t ops = loadLe64(raw + kOpsAt), memory = loadLe64(raw + kMemAt);
    // Refuse absurd limits rather than let a key file exhaust the machine.
    if (memory > (uint64_t{1} << 31) || ops > (uint64_t{1} << 32)) {
      *error = "key derivation limits out of range";
      return std::nullopt;
    }
    uint8_t stream[kSecretLength];
    if (crypto_pwhash_scryptsalsa208sha256(stream, sizeof stream, password.data(), password.size(), raw + kSaltAt,
                                           ops, static_cast<size_t>(memory)) != 0) {
      *error = "key derivation failed";
      return std::nullopt;
    }
    // XORing with the derived stream decrypts the key id, key and checksum together; a wrong
    // password yields garbage that only the checksum below detects.
    for (size_t i = 0; i < kSecretLength; ++i) secret[i] ^= stream[i];
    sodium_memzero(stream, sizeof stream);
  }
  uint8_t* checksum = secret + kKeyIdBytes + kSecretKeyBytes;
  bool unset = true;
  for (size_t i = 0; i < 32; ++i) unset = unset && checksum[i] == 0;
  // Keys written without a password carry no checksum.
  if (scrypt || !unset) {
    uint8_t expected[32];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof expected);
    // The checksum is BLAKE2b-256 over the two leading "Ed" bytes, then the key id and the secret
    // key.
    crypto_generichash_update(&state, raw, 2);
    crypto_generichash_update(&state, secret, kKeyIdBytes + kSecretKeyBytes);
    crypto_generichash_final(&state, expected, sizeof expected);
    if (sodium_memcmp(expected, checksum, sizeof expected) != 0) {
      sodium_memzero(bytes->data(), bytes->size());
      *error = scrypt ? "wrong password" : "key checksum mismatch";
      return std::nullopt;
    }
  }
  SecretKey key;
  std::memcpy(key.id.data(), secret, kKeyIdBytes);
  std::memcpy(key.key.data(), secret + kKeyIdBytes, kSecretKeyBytes);
  sodium_memzero(bytes->data(), bytes->size());
  return key;
}

std::optional<Signature> parseSignature(std::string_view text, std::string* error) {
  if (text.size() > kMaxSignatureBlock) {
    *error = "signature block too long";
    return std::nullopt;
  }
  std::string_view untrusted, encoded, trusted, global;
  if (!nextLine(text, &untrusted) || !nextLine(text, &encoded) || !nextLine(text, &trusted) ||
      !nextLine(text, &global)) {
    *error = "signature block incomplete";
    return std::nullopt;
  }
  std::string_view rest;
  // Only empty lines may follow the fourth, so trailing blank lines are accepted.
  while (nextLine(text, &rest))
    if (!rest.empty()) {
      *error = "data after the signature block";
      return std::nullopt;
    }
  if (!untrusted.starts_with(kUntrusted) || !trusted.starts_with(kTrusted)) {
    *error = "signature block without its comment lines";
    return std::nullopt;
  }
  Signature signature;
  signature.untrustedComment = untrusted.substr(kUntrusted.size());
  signature.trustedComment = trusted.substr(kTrusted.size());
  if (signature.trustedComment.size() > kMaxCommentBytes || hasControl(signature.trustedComment)) {
    *error = "trusted comment malformed";
    return std::nullopt;
  }
  auto bytes = decodeBase64(encoded);
  if (!bytes || bytes->size() != 2 + kKeyIdBytes + kSignatureBytes) {
    *error = "signature line malformed";
    return std::nullopt;
  }
  // "ED" marks a signature made over a hash of the data, as sign produces, and "Ed" one over the
  // data itself; verify does not look at this flag.
  if (bytes->compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (bytes->compare(0, 2, "Ed") == 0) {
    signature.prehashed = false;
  } else {
    *error = "unknown signature algorithm";
    return std::nullopt;
  }
  std::memcpy(signature.id.data(), bytes->data() + 2, kKeyIdBytes);
  std::memcpy(signature.signature.data(), bytes->data() + 2 + kKeyIdBytes, kSignatureBytes);
  auto globalBytes = decodeBase64(global);
  // The global signature line holds the signature bytes alone, with no prefix or key id.
  if (!globalBytes || globalBytes->size() != kSignatureBytes) {
    *error = "global signature line malformed";
    return std::nullopt;
  }
  std::memcpy(signature.globalSignature.data(), globalBytes->data(), kSignatureBytes);
  return signature;
}

std::string formatSignature(const Signature& signature) {
  std::string raw = signature.prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(signature.id.data()), kKeyIdBytes);
  raw.append(reinterpret_cast<const char*>(signature.signature.data()), kSignatureBytes);
  std::string global(reinterpret_cast<const char*>(signature.globalSignature.data()), kSignatureBytes);
  // Emits the four lines in the order parseSignature expects, each ending in "\n".
  return std::string(kUntrusted) + signature.untrustedComment + "\n" + encodeBase64(raw) + "\n" +
         std::string(kTrusted) + signature.trustedComment + "\n" + encodeBase64(global) + "\n";
}

// Unkeyed BLAKE2b with kHashBytes of output; update may be called any number of times before
// finish.
Hasher::Hasher() { crypto_generichash_init(&state_, nullptr, 0, kHashBytes); }

void Hasher::update(const void* data, size_t length) {
  crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), length);
}

std::array<uint8_t, kHashBytes> Hasher::finish() {
  std::array<uint8_t, kHashBytes> hash{};
  // Finalizes the state; the result is the hash that sign takes.
  crypto_generichash_final(&state_, hash.data(), hash.size());
  return hash;
}

// The message is verified as given: for a prehashed signature from sign, the caller must pass the
// kHashBytes hash, not the data.
bool verify(const Signature& signature, const PublicKey& key, std::string_view message) {
  // Comparing key ids first rejects a signature from another key without running the Ed25519
  // check.
  if (signature.id != key.id) return false;
  if (crypto_sign_verify_detached(signature.signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.key.data()) != 0)
    return false;
  // The trusted comment is only trusted through the global signature.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), kSignatureBytes);
  // The global message is the signature bytes followed by the trusted comment, the same
  // concatenation sign builds.
  global += signature.trustedComment;
  return crypto_sign_verify_detached(signature.globalSignature.data(),
                                     reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                                     key.key.data()) == 0;
}

Signature sign(const SecretKey& key, const std::array<uint8_t, kHashBytes>& hash, std::string_view trustedComment,
               std::string_view untrustedComment) {
  Signature signature;
  // Every signature made here is prehashed, so it is written with "ED" and its message is the
  // hash.
  signature.prehashed = true;
  signature.id = key.id;
  signature.trustedComment = trustedComment;
  signature.untrustedComment = untrustedComment;
  crypto_sign_detached(signature.signature.data(), nullptr, hash.data(), hash.size(), key.key.data());
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), kSignatureBytes);
  global += trustedComment;
  // Signing the signature plus the trusted comment lets verify detect any change to the comment.
  crypto_sign_detached(signature.globalSignature.data(), nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                       global.size(), key.key.data());
  return signature;
}

}  // namespace minisign
