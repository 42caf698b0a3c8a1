// Update packages made in memory for the tests: signed with the TEST key
// from the tree (or any other key), with every part open to tampering.
#pragma once

#include <string>

#include "online/Minisign.h"

struct TestKeys {
  minisign::SecretKey secret;
  minisign::PublicKey publicKey;
};

// The TEST key pair of tests/online/keys.
const TestKeys& treeTestKeys();
// A fresh key pair nobody trusts.
TestKeys freshKeys();

struct PackageRecipe {
  std::string payload = std::string(5000, 'p');
  std::string trustedComment = "app=saltrun build=32";
  bool prehashed = true;
  bool signPayload = true;  // false: no signature block at all
};

// Header, payload and signature block, as saltrun-sign writes them.
std::string makePackage(const PackageRecipe& recipe, const TestKeys& keys);
