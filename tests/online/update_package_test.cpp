// The update package and its authenticity: every way a package or an
// announcement can be hostile is one row, refused with a message that says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/support/UpdateFixture.h"
#include "online/UpdateAnnouncement.h"
#include "online/UpdatePackage.h"
#include "online/UpdateVerifier.h"

namespace {

// An expected size of 0 is a marker: the case loop replaces it with the package's true length.
UpdateExpectation expectation(uint32_t running, uint32_t announced, uint64_t size) {
  UpdateExpectation e;
  e.runningBuild = running;
  e.announcedBuild = announced;
  e.announcedSize = size;
  return e;
}

// One row of the table. `make` returns the package bytes and may change what the game expects;
// `refusal` is a substring of the expected message, and null means the package must be accepted.
struct PackageCase {
  const char* name;
  // Makes the package bytes and adjusts what the game expects.
  std::function<std::string(UpdateExpectation&)> make;
  const char* refusal;  // null: accepted
};

TEST(UpdateVerifier, RefusesEveryHostilePackage) {
  const TestKeys& keys = treeTestKeys();
  // Builds the default recipe with only the trusted comment replaced, signed with the TEST keys.
  auto signedAs = [&](const char* comment) {
    PackageRecipe recipe;
    recipe.trustedComment = comment;
    return makePackage(recipe, keys);
  };
  const PackageCase cases[] = {
      {"a good package", [&](UpdateExpectation&) { return makePackage({}, keys); }, nullptr},
      {"a good legacy signature",
       [&](UpdateExpectation&) {
         PackageRecipe recipe;
         // The non-prehashed signature form must be accepted as well.
         recipe.prehashed = false;
         return makePackage(recipe, keys);
       },
       nullptr},
      {"extra fields in the signed comment", [&](UpdateExpectation&) { return signedAs("build=32\tapp=saltrun date=x"); },
       nullptr},
      {"no signature",
       [&](UpdateExpectation&) {
         PackageRecipe recipe;
         // Without a payload signature the package is refused with "not signed".
         recipe.signPayload = false;
         return makePackage(recipe, keys);
       },
       "not signed"},
      {"a bare payload without the package header",
       [&](UpdateExpectation& e) {
         // The announced size is set to the real length, so that only the missing header can cause
         // the refusal.
         e.announcedSize = 5000;
         return std::string(5000, 'p');
       },
       "not an update package"},
      {"a payload byte changed",
       [&](UpdateExpectation&) {
         std::string bytes = makePackage({}, keys);
         // Flipping one bit at offset 100 must be enough to break the signature.
         bytes[100] ^= 1;
         return bytes;
       },
       "signature is not valid"},
      {"the signed comment changed after signing",
       [&](UpdateExpectation&) {
         std::string bytes = makePackage({}, keys);
         // The edit keeps the same length (8 characters), so the sizes still match and only the
         // signature check can catch it.
         bytes.replace(bytes.find("build=32"), 8, "build=99");
         return bytes;
       },
       "signature is not valid"},
      {"signed by a key nobody trusts", [&](UpdateExpectation&) { return makePackage({}, freshKeys()); },
       "does not trust"},
      {"signed by another key that claims our key id",
       [&](UpdateExpectation&) {
         TestKeys forged = freshKeys();
         // The forged key copies the trusted key's id, so the key lookup passes and the refusal is
         // "not valid" rather than "does not trust".
         forged.secret.id = keys.publicKey.id;
         return makePackage({}, forged);
       },
       "signature is not valid"},
      {"a damaged signature line",
       [&](UpdateExpectation&) {
         std::string bytes = makePackage({}, keys);
         // '*' is not a base64 character, so the signature cannot be decoded: the message is
         // "damaged" rather than "not valid".
         bytes[bytes.find("test\n") + 5] = '*';
         return bytes;
       },
       "signature is damaged"},
      {"signed for another application", [&](UpdateExpectation&) { return signedAs("app=othergame build=32"); },
       "another application (othergame)"},
      {"signed without metadata", [&](UpdateExpectation&) { return signedAs("timestamp:1 file:x"); },
       "signed description"},
      {"a rollback to the running build", [&](UpdateExpectation& e) {
         // Announced and signed builds agree at 31, so only the rule that the build must be newer
         // than the running 31 refuses it.
         e.announcedBuild = 31;
         return signedAs("app=saltrun build=31");
       },
       "build 31 is not newer than this game's build 31"},
      {"a rollback to an older build", [&](UpdateExpectation& e) {
         e.announcedBuild = 30;
         return signedAs("app=saltrun build=30");
       },
       "build 30 is not newer"},
      {"a build other than the announced one", [&](UpdateExpectation&) { return signedAs("app=saltrun build=33"); },
       "holds build 33, but the server announced build 32"},
      {"more bytes than announced",
       [&](UpdateExpectation& e) {
         std::string bytes = makePackage({}, keys);
         // Announcing one byte less than the package holds is refused as more data than announced.
         e.announcedSize = bytes.size() - 1;
         return bytes;
       },
       "more data than the server announced"},
      {"data after the signature block",
       [&](UpdateExpectation& e) {
         // The announced size matches, so only the sizes declared in the header can expose the
         // trailing "extra".
         std::string bytes = makePackage({}, keys) + "extra";
         e.announcedSize = bytes.size();
         return bytes;
       },
       "more data than its header declares"},
      {"fewer bytes than announced",
       [&](UpdateExpectation& e) {
         std::string bytes = makePackage({}, keys);
         // Announcing one byte more than the package holds gives "incomplete".
         e.announcedSize = bytes.size() + 1;
         return bytes;
       },
       "incomplete"},
      {"an announced size above the cap",
       [&](UpdateExpectation& e) {
         e.announcedSize = update_package::kMaxPackageBytes + 1;
         return makePackage({}, keys);
       },
       "larger than 256 MiB"},
      {"a header that declares a huge payload",
       [&](UpdateExpectation& e) {
         // The header declares a 2^40-byte payload but only one byte follows, and it must be
         // refused as out of range.
         std::string bytes = update_package::formatHeader(uint64_t{1} << 40, 300) + "x";
         e.announcedSize = bytes.size();
         return bytes;
       },
       "sizes out of range"},
      {"a header that declares a huge signature",
       [&](UpdateExpectation& e) {
         // The same case for a declared 1 MiB signature.
         std::string bytes = update_package::formatHeader(1, 1 << 20) + "x";
         e.announcedSize = bytes.size();
         return bytes;
       },
       "sizes out of range"},
  };
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from running build 31, announced build 32 and size 0.
    UpdateExpectation e = expectation(31, 32, 0);
    std::string bytes = c.make(e);
    // A size still at 0 means the row left it alone; rows such as the bare payload (5000) keep
    // their own value.
    if (e.announcedSize == 0) e.announcedSize = bytes.size();
    UpdateVerdict verdict = UpdateVerifier(keys.publicKey, e).verifyBytes(bytes);
    if (!c.refusal) {
      EXPECT_TRUE(verdict.accepted) << verdict.message;
      EXPECT_EQ(verdict.build, 32u);
      // The verdict's offset and size must cut out exactly the default recipe's 5000 'p' payload
      // bytes.
      EXPECT_TRUE(bytes.substr(verdict.payloadOffset, verdict.payloadSize) == std::string(5000, 'p'));
    } else {
      EXPECT_FALSE(verdict.accepted);
      EXPECT_NE(verdict.message.find(c.refusal), std::string::npos) << verdict.message;
    }
  }
}

TEST(UpdateVerifier, ChecksAFileOnDisk) {
  const TestKeys& keys = treeTestKeys();
  std::string bytes = makePackage({}, keys);
  auto path = std::filesystem::temp_directory_path() / ("saltrun-verify-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".pkg");
  std::ofstream(path, std::ios::binary) << bytes;
  UpdateVerifier verifier(keys.publicKey, expectation(31, 32, bytes.size()));
  EXPECT_TRUE(verifier.verifyFile(path.string()).accepted);
  std::filesystem::remove(path);
  // The same verifier, run on the removed path, must report a read failure.
  UpdateVerdict missing = verifier.verifyFile(path.string());
  EXPECT_FALSE(missing.accepted);
  EXPECT_EQ(missing.message, "The update could not be read.");
}

TEST(UpdateVerifier, BuiltInKeyIsTheConfiguredOneOrNoneAtAll) {
  // A build configured with a key trusts that key; a default build trusts
  // none, so even a package signed with the TEST key is refused.
  std::string bytes = makePackage({}, treeTestKeys());
  UpdateVerdict verdict = UpdateVerifier(builtInUpdateKey(), expectation(31, 32, bytes.size())).verifyBytes(bytes);
  // A configured key accepts the TEST-signed package only if it is the TEST key; a build without
  // one refuses it.
  if (hasBuiltInUpdateKey()) {
    EXPECT_NE(builtInUpdateKey().id, minisign::KeyId{});
    EXPECT_EQ(verdict.accepted, builtInUpdateKey().id == treeTestKeys().publicKey.id);
  } else {
    EXPECT_EQ(builtInUpdateKey().id, minisign::KeyId{});
    EXPECT_FALSE(verdict.accepted);
  }
}

// `change` alters one field of a valid announcement; `refusal` is the expected substring, or null
// for acceptance.
struct AnnouncementCase {
  const char* name;
  std::function<void(UpdateAnnouncement&)> change;
  const char* refusal;  // null: accepted
};

TEST(UpdateAnnouncement, RefusesNamesAndSizesAHostileServerCouldSend) {
  const AnnouncementCase cases[] = {
      {"a plain name", [](UpdateAnnouncement&) {}, nullptr},
      {"a name with spaces and dots", [](UpdateAnnouncement& a) { a.fileName = "Saltrun 32.v2.pkg"; }, nullptr},
      {"259 characters", [](UpdateAnnouncement& a) { a.fileName = std::string(259, 'x'); }, nullptr},
      {"one part per byte", [](UpdateAnnouncement& a) { a.parts = static_cast<uint32_t>(a.size); }, nullptr},
      {"a folder", [](UpdateAnnouncement& a) { a.fileName = "bin/saltrun"; }, "names a folder"},
      {"a backslash folder", [](UpdateAnnouncement& a) { a.fileName = "Windows\\x.cab"; }, "names a folder"},
      {"an absolute path", [](UpdateAnnouncement& a) { a.fileName = "/etc/passwd"; }, "names a folder"},
      {"a drive", [](UpdateAnnouncement& a) { a.fileName = "C:x.cab"; }, "names a folder"},
      {"a parent step", [](UpdateAnnouncement& a) { a.fileName = ".."; }, "not a file name"},
      {"dots inside", [](UpdateAnnouncement& a) { a.fileName = "x..cab"; }, "\"..\""},
      {"double quotes", [](UpdateAnnouncement& a) { a.fileName = "a\" -x \".cab"; }, "quotation marks"},
      {"single quotes", [](UpdateAnnouncement& a) { a.fileName = "a'.cab"; }, "quotation marks"},
      {"an installer option", [](UpdateAnnouncement& a) { a.fileName = "-rf"; }, "begins with \"-\""},
      {"a newline", [](UpdateAnnouncement& a) { a.fileName = "a\nb.cab"; }, "control characters"},
      {"an escape", [](UpdateAnnouncement& a) { a.fileName = "a\x1b[2J.cab"; }, "control characters"},
      {"a delete character", [](UpdateAnnouncement& a) { a.fileName = "a\x7f.cab"; }, "control characters"},
      {"260 characters", [](UpdateAnnouncement& a) { a.fileName = std::string(260, 'x'); }, "too long"},
      {"no name", [](UpdateAnnouncement& a) { a.fileName.clear(); }, "without a file name"},
      {"no identifier", [](UpdateAnnouncement& a) { a.identifier.clear(); }, "identifier"},
      {"a 100-character identifier", [](UpdateAnnouncement& a) { a.identifier = std::string(100, 'i'); }, "identifier"},
      {"an empty file", [](UpdateAnnouncement& a) { a.size = 0; }, "empty update"},
      {"a size above the cap", [](UpdateAnnouncement& a) { a.size = update_package::kMaxPackageBytes + 1; },
       "larger than 256 MiB"},
      {"no parts", [](UpdateAnnouncement& a) { a.parts = 0; }, "number of update parts"},
      {"a huge part count", [](UpdateAnnouncement& a) { a.parts = 4000000000u; }, "number of update parts"},
  };
  for (const AnnouncementCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The baseline is accepted, as the first row shows. The rows mark the edges: 259 characters
    // pass and 260 fail, one part per byte passes, while 0 parts and 4000000000 parts fail.
    UpdateAnnouncement a{32, "7", "saltrun-32.pkg", 1426432, 4};
    c.change(a);
    auto problem = checkUpdateAnnouncement(a);
    if (!c.refusal) {
      // gtest streams the message only when the check fails, so *problem is reached only when
      // problem holds a value.
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.refusal), std::string::npos) << *problem;
    }
  }
}

TEST(UpdatePackage, HeaderAndMetadataTextForms) {
  std::string error;
  // A formatted header must parse back to the same sizes. headerSize equals the formatted length,
  // so the payload starts right after it.
  auto header = update_package::parseHeader(update_package::formatHeader(12, 34) + "payload", &error);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->payloadSize, 12u);
  EXPECT_EQ(header->signatureSize, 34u);
  EXPECT_EQ(header->headerSize, update_package::formatHeader(12, 34).size());
  // Refused, in order: a leading '+', a value too large for 64 bits, no closing blank line, an
  // empty value, and format version 2.
  const char* bad[] = {"SALTRUN-UPDATE 1\npayload-size: +1\nsignature-size: 1\n\n",
                       "SALTRUN-UPDATE 1\npayload-size: 99999999999999999999999\nsignature-size: 1\n\n",
                       "SALTRUN-UPDATE 1\npayload-size: 1\nsignature-size: 1\n",
                       "SALTRUN-UPDATE 1\npayload-size: 1\nsignature-size: \n\n",
                       "SALTRUN-UPDATE 2\npayload-size: 1\nsignature-size: 1\n\n"};
  for (const char* text : bad) EXPECT_FALSE(update_package::parseHeader(text, &error)) << text;

  EXPECT_EQ(update_package::parseMetadata("app=saltrun build=32")->build, 32u);
  // Metadata needs both app and build, a non-empty app and no repeated key. The build must fit 32
  // bits (4294967296 is one past the largest) and must not be negative.
  const char* badMetadata[] = {"app=saltrun", "build=32", "app= build=3", "app=a app=b build=3",
                               "app=a build=3 build=4", "app=a build=4294967296", "app=a build=-1"};
  for (const char* text : badMetadata) EXPECT_FALSE(update_package::parseMetadata(text)) << text;
}

}  // namespace
