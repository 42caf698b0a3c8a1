/*
 * Supplies signing keys and builds update packages in memory. treeTestKeys reads the key files
 * from the source tree once and keeps them for the rest of the process, while freshKeys generates
 * a new random pair. makePackage signs the payload with whichever keys it is given, then joins
 * header, payload and signature block.
 */
#include "tests/support/UpdateFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "online/UpdatePackage.h"

namespace {

std::string readKeyFile(const char* name) {
  const char* root = std::getenv("SALTRUN_SOURCE_DIR");
  // When SALTRUN_SOURCE_DIR is unset, the key folder is looked up relative to the current
  // directory.
  std::string path = std::string(root ? root : ".") + "/tests/online/keys/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

const TestKeys& treeTestKeys() {
  // The static is set up once, on the first call, and every later call returns the same parsed
  // pair.
  static const TestKeys keys = [] {
    minisign::initialize();
    std::string error;
    TestKeys made;
    made.secret = minisign::parseSecretKey(readKeyFile("TEST-ONLY-update.key"), "", nullptr, &error).value();
    made.publicKey = minisign::parsePublicKey(readKeyFile("TEST-ONLY-update.pub")).value();
    return made;
  }();
  return keys;
}

TestKeys freshKeys() {
  minisign::initialize();
  TestKeys keys;
  // libsodium writes the new pair straight into the key arrays. The random id is then copied to
  // the secret key so that signatures made with it name the matching public key.
  crypto_sign_keypair(keys.publicKey.key.data(), keys.secret.key.data());
  randombytes_buf(keys.publicKey.id.data(), keys.publicKey.id.size());
  keys.secret.id = keys.publicKey.id;
  return keys;
}

std::string makePackage(const PackageRecipe& recipe, const TestKeys& keys) {
  std::string block;
  // Without signPayload the block stays empty and the header records a zero-length block.
  if (recipe.signPayload) {
    minisign::Hasher hasher;
    hasher.update(recipe.payload.data(), recipe.payload.size());
    minisign::Signature signature = minisign::sign(keys.secret, hasher.finish(), recipe.trustedComment, "test");
    // In the legacy form the signature from sign is overwritten with one over the raw payload. The
    // global signature is then remade over those 64 signature bytes followed by the trusted
    // comment, because it covers the signature it goes with.
    if (!recipe.prehashed) {
      // The legacy form signs the payload itself.
      signature.prehashed = false;
      crypto_sign_detached(signature.signature.data(), nullptr,
                           reinterpret_cast<const unsigned char*>(recipe.payload.data()), recipe.payload.size(),
                           keys.secret.key.data());
      std::string global(reinterpret_cast<const char*>(signature.signature.data()), 64);
      global += recipe.trustedComment;
      crypto_sign_detached(signature.globalSignature.data(), nullptr,
                           reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                           keys.secret.key.data());
    }
    block = minisign::formatSignature(signature);
  }
  // The header carries both lengths, so a reader can tell where the payload ends and the block
  // begins.
  return update_package::formatHeader(recipe.payload.size(), block.size()) + recipe.payload + block;
}
