// saltrun-sign: makes an update package from a payload, signing it with a
// minisign secret key, or wraps a payload and a signature minisign made; and
// checks a package against a public key.
//
//   saltrun-sign -s KEY -m PAYLOAD -b BUILD -o PACKAGE [-a APP] [-c COMMENT]
//   saltrun-sign -w -m PAYLOAD -x PAYLOAD.minisig -o PACKAGE
//   saltrun-sign -V -p KEY.pub -m PACKAGE [-r RUNNING_BUILD]
//
// An encrypted secret key's password is read as one line from standard input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "online/Minisign.h"
#include "online/UpdatePackage.h"
#include "online/UpdateVerifier.h"

namespace {

// Exit status 2 means a wrong command line, and every mode returns it when a required option is
// missing.
int usage() {
  std::fprintf(stderr,
               "usage: saltrun-sign -s KEY -m PAYLOAD -b BUILD -o PACKAGE [-a APP] [-c COMMENT]\n"
               "       saltrun-sign -w -m PAYLOAD -x SIGNATURE -o PACKAGE\n"
               "       saltrun-sign -V -p PUBLIC_KEY -m PACKAGE [-r RUNNING_BUILD]\n");
  return 2;
}

// Exit status 1 means the work itself failed; the message goes to standard error with the tool's
// name in front.
int fail(const std::string& message) {
  std::fprintf(stderr, "saltrun-sign: %s\n", message.c_str());
  return 1;
}

// Reads the whole file first, then rejects it if it is over 65536 bytes. A larger file is treated
// as unreadable, as a missing file is.
std::optional<std::string> readSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > 65536) return std::nullopt;
  return text;
}

bool parseBuild(const std::string& text, uint32_t* build) {
  // Allowing at most ten digits keeps stoull from overflowing. The range check then refuses values
  // such as 4294967296, which has ten digits but does not fit in 32 bits.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  unsigned long long value = std::stoull(text);
  if (value > UINT32_MAX) return false;
  *build = static_cast<uint32_t>(value);
  return true;
}

// Streams the payload through `hasher`; false when it cannot be read or is
// larger than a package may be.
bool hashPayload(const std::string& path, minisign::Hasher* hasher, uint64_t* size) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> piece(1 << 16);
  *size = 0;
  // Reads until the stream fails. The last read is short and sets eof as well as fail, and its
  // gcount bytes are still hashed and counted.
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    auto got = static_cast<size_t>(in.gcount());
    hasher->update(piece.data(), got);
    *size += got;
    // The limit is checked after each piece, so at most one 64 KiB piece beyond it is read before
    // the function gives up.
    if (*size > update_package::kMaxPackageBytes) return false;
  }
  // Only reaching end of file counts as success; a stream that failed for another reason has no
  // eofbit set.
  return in.eof();
}

// Writes header, payload and block to a temporary file beside `out`, then
// renames it, so a failed run leaves no half package behind.
bool writePackage(const std::string& out, const std::string& payloadPath, uint64_t payloadSize,
                  const std::string& block) {
  std::string temporary = out + ".part";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    std::ifstream payload(payloadPath, std::ios::binary);
    if (!file || !payload) return false;
    // The header states the payload size measured while hashing, and the copy below has to match
    // it.
    file << update_package::formatHeader(payloadSize, block.size());
    std::vector<char> piece(1 << 16);
    uint64_t copied = 0;
    // Copies in 64 KiB pieces until the payload stream fails at end of file; the final short piece
    // is written using its gcount.
    while (payload) {
      payload.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      file.write(piece.data(), payload.gcount());
      copied += static_cast<uint64_t>(payload.gcount());
    }
    file << block;
    file.flush();
    // If the payload's size changed between hashing and copying, or any write failed, the
    // temporary file is removed instead of being renamed.
    if (!file || copied != payloadSize) {
      std::filesystem::remove(temporary);
      return false;
    }
  }
  std::error_code error;
  // This overload of rename reports failure through error instead of throwing.
  std::filesystem::rename(temporary, out, error);
  return !error;
}

// The build the package's trusted comment claims, before any check.
std::optional<uint32_t> peekBuild(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads up to kMaxHeader bytes, then shrinks the buffer to what was read, so a short file still
  // reaches parseHeader.
  std::string head(update_package::kMaxHeader, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  std::string detail;
  auto header = update_package::parseHeader(head, &detail);
  // The signature block's size is bounded before its buffer is allocated.
  if (!header || header->signatureSize > minisign::kMaxSignatureBlock) return std::nullopt;
  in.clear();
  in.seekg(static_cast<std::streamoff>(header->headerSize + header->payloadSize));
  std::string block(static_cast<size_t>(header->signatureSize), '\0');
  in.read(block.data(), static_cast<std::streamsize>(block.size()));
  auto signature = minisign::parseSignature(block, &detail);
  // Nothing here is verified: the function only extracts the build that the package claims, which
  // -V then uses as the announced build.
  auto metadata = signature ? update_package::parseMetadata(signature->trustedComment) : std::nullopt;
  if (!metadata) return std::nullopt;
  return metadata->build;
}

}  // namespace

int main(int argc, char** argv) {
  std::string keyPath, payloadPath, outPath, signaturePath, publicPath, application = "saltrun",
                                                                           comment = "saltrun update signature";
  std::string buildText, runningText;
  char mode = 'S';
  // Options are read left to right. A repeated option keeps its last value, and -w or -V change
  // only the mode.
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    // value consumes the next argument by advancing i; it fails when the option is the last word
    // on the line.
    auto value = [&](std::string* target) {
      if (i + 1 >= argc) return false;
      *target = argv[++i];
      return true;
    };
    bool ok = true;
    if (option == "-w") mode = 'W';
    else if (option == "-V") mode = 'V';
    else if (option == "-s") ok = value(&keyPath);
    else if (option == "-m") ok = value(&payloadPath);
    else if (option == "-o") ok = value(&outPath);
    else if (option == "-x") ok = value(&signaturePath);
    else if (option == "-p") ok = value(&publicPath);
    else if (option == "-a") ok = value(&application);
    else if (option == "-c") ok = value(&comment);
    else if (option == "-b") ok = value(&buildText);
    else if (option == "-r") ok = value(&runningText);
    else ok = false;
    if (!ok) return usage();
  }
  // libsodium must be ready before any key, hash or signature work, in every mode.
  if (!minisign::initialize()) return fail("libsodium cannot be initialised");

  if (mode == 'V') {
    if (publicPath.empty() || payloadPath.empty()) return usage();
    auto text = readSmallFile(publicPath);
    auto key = text ? minisign::parsePublicKey(*text) : std::nullopt;
    if (!key) return fail(publicPath + " is not a minisign public key");
    std::error_code error;
    // The file's own size becomes the announced size, so the verifier's size checks only test the
    // package against its header.
    uint64_t size = std::filesystem::file_size(payloadPath, error);
    if (error) return fail("cannot read " + payloadPath);
    UpdateExpectation expectation;
    expectation.application = application;
    // Without -r the running build stays 0, so any signed build above 0 passes the newer-build
    // rule.
    if (!runningText.empty() && !parseBuild(runningText, &expectation.runningBuild)) return usage();
    expectation.announcedSize = size;
    // Without an announcement, the package's own (not yet trusted) build is
    // the one expected; the verification then decides whether it is signed.
    if (auto build = peekBuild(payloadPath)) expectation.announcedBuild = *build;
    auto verdict = UpdateVerifier(*key, expectation).verifyFile(payloadPath);
    if (!verdict.accepted) return fail(verdict.message);
    std::printf("%s: build %u, payload %llu bytes, signature good\n", payloadPath.c_str(), verdict.build,
                static_cast<unsigned long long>(verdict.payloadSize));
    return 0;
  }

  if (payloadPath.empty() || outPath.empty()) return usage();
  minisign::Hasher hasher;
  uint64_t payloadSize = 0;
  // The payload is hashed in both packing modes. The size found here is written into the header
  // and checked again while copying.
  if (!hashPayload(payloadPath, &hasher, &payloadSize)) return fail("cannot read " + payloadPath + " (or it is over 256 MiB)");

  std::string block;
  if (mode == 'W') {
    if (signaturePath.empty()) return usage();
    auto text = readSmallFile(signaturePath);
    std::string detail;
    // The signature file must parse as a minisign signature, and its trusted comment must hold the
    // package metadata. If both hold, its text becomes the block unchanged.
    if (!text || !minisign::parseSignature(*text, &detail)) return fail(signaturePath + " is not a minisign signature");
    auto metadata = update_package::parseMetadata(minisign::parseSignature(*text, &detail)->trustedComment);
    if (!metadata) return fail("the trusted comment must read \"app=NAME build=NUMBER\"");
    block = *text;
  } else {
    uint32_t build = 0;
    if (keyPath.empty() || !parseBuild(buildText, &build)) return usage();
    auto text = readSmallFile(keyPath);
    if (!text) return fail("cannot read " + keyPath);
    std::string detail;
    bool encrypted = false;
    // The first attempt uses an empty password and sets encrypted when the key needs one. Only
    // then is a password read from standard input.
    auto key = minisign::parseSecretKey(*text, "", &encrypted, &detail);
    if (!key && encrypted) {
      std::string password;
      std::fprintf(stderr, "Password: ");
      std::getline(std::cin, password);
      key = minisign::parseSecretKey(*text, password, &encrypted, &detail);
      // sodium_memzero overwrites the password before the string is released.
      sodium_memzero(password.data(), password.size());
    }
    if (!key) return fail(keyPath + ": " + detail);
    update_package::Metadata metadata{application, build};
    // Signs the payload's hash together with the formatted application-and-build metadata and the
    // -c text.
    block = minisign::formatSignature(
        minisign::sign(*key, hasher.finish(), update_package::formatMetadata(metadata), comment));
    // The secret key's bytes are wiped once the signature is made.
    sodium_memzero(key->key.data(), key->key.size());
  }
  // This is the same limit that the verifier applies to the block, checked here before any output
  // is written.
  if (block.size() > minisign::kMaxSignatureBlock) return fail("signature block too long");
  if (!writePackage(outPath, payloadPath, payloadSize, block)) return fail("cannot write " + outPath);
  return 0;
}
