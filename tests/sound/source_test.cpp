// WAVE and Ogg Vorbis sources: parsing, refusals, and the bytes a fragment
// yields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "sound/PmOggDecoder.h"
#include "sound/PmOggReader.h"
#include "sound/PmSoundOGG.h"
#include "sound/PmSoundWave.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

using sound_test::makeWave;
using sound_test::WaveLayout;

class SourceTest : public ::testing::Test {
protected:
  // gtest builds a new fixture for each test, so each test gets its own TempHome, made before the
  // test body and destroyed after it.
  sound_test::TempHome home;
};

TEST_F(SourceTest, WaveImagesLoadOrAreRefused) {
  struct Case {
    const char* what;
    WaveLayout layout;
    bool loads;
    size_t formatBytes;
  };
  // Starts from a default WaveLayout and applies one change, so each case below differs from the
  // plain image in a single field.
  auto with = [](auto change) {
    WaveLayout layout;
    change(layout);
    return layout;
  };
  // formatBytes is the fmt body size the loaded image is expected to count. The default image has
  // a 16-byte fmt body (its data chunk starts at offset 36), yet "plain" expects 18. The "fact"
  // case also expects 18, and the size check below has no room for the fact chunk.
  const Case cases[] = {
      {"plain", WaveLayout{}, true, 18},
      {"fact chunk before data", with([](WaveLayout& s) { s.chunkBeforeData = "fact"; }), true, 18},
      {"LIST chunk before data", with([](WaveLayout& s) { s.chunkBeforeData = "LIST"; s.chunkSize = 26; }), false, 0},
      {"18-byte fmt", with([](WaveLayout& s) { s.fmtSize = 18; }), true, 18},
      {"20-byte fmt", with([](WaveLayout& s) { s.fmtSize = 20; }), true, 20},
  };
  std::vector<BYTE> pcm = sound_test::asBytes(sound_test::rampFrames(100));
  for (const Case& item : cases) {
    PmSoundWave wave;
    std::vector<BYTE> image = makeWave(item.layout, pcm);
    EXPECT_EQ(wave.loadMemory(image.data(), static_cast<DWORD>(image.size())), item.loads) << item.what;
    const WAVEFORMATEX* format = wave.getFormat();
    // A refused image must leave no format behind.
    if (!item.loads) {
      EXPECT_EQ(format, nullptr) << item.what;
      continue;
    }
    ASSERT_NE(format, nullptr) << item.what;
    // cbSize stays 0 even for the 20-byte fmt chunk.
    EXPECT_EQ(format->cbSize, 0) << item.what;
    EXPECT_EQ(format->nChannels, 2) << item.what;
    // 44100 frames per second times 4-byte frames (16-bit stereo) gives 176400.
    EXPECT_EQ(format->nAvgBytesPerSec, 176400u) << item.what;
    // The 20 bytes are the 12-byte RIFF/WAVE header plus the fmt chunk's 8-byte header. The 8 is
    // the data chunk's header. With 100 frames, pcm is 400 bytes, so "plain" expects 20 + 18 + 8 +
    // 400 = 446.
    EXPECT_EQ(wave.getFileSize(), 20 + item.formatBytes + 8 + pcm.size()) << item.what;
  }
}

TEST_F(SourceTest, BrokenWaveHeadersAreRefused) {
  std::vector<BYTE> good = makeWave(WaveLayout{}, sound_test::asBytes(sound_test::rampFrames(10)));
  struct Case {
    const char* what;
    size_t offset;
    const char* bytes;
  };
  // Offsets in the default 44-byte image: 0 is the RIFF tag and 8 is the WAVE tag. 12 is the fmt
  // chunk's name and 16 is its size field. 36 (12 + 8 + 16) is the data chunk's name. The last
  // case makes the fmt size 65535, which is far beyond this short image.
  const Case cases[] = {
      {"not RIFF", 0, "RIFX"},
      {"not WAVE", 8, "WAVF"},
      {"no fmt", 12, "fnt "},
      {"no data", 36, "dada"},
      {"fmt size past the end", 16, "\xff\xff\x00\x00"},
  };
  for (const Case& item : cases) {
    std::vector<BYTE> image = good;
    std::memcpy(image.data() + item.offset, item.bytes, 4);
    PmSoundWave wave;
    EXPECT_FALSE(wave.loadMemory(image.data(), static_cast<DWORD>(image.size()))) << item.what;
    EXPECT_EQ(wave.getFormat(), nullptr) << item.what;
  }
  // A fact chunk whose size runs past the end.
  WaveLayout withFact;
  withFact.chunkBeforeData = "fact";
  std::vector<BYTE> lying = makeWave(withFact, sound_test::asBytes(sound_test::rampFrames(10)));
  // With a fact chunk at offset 36, its size field sits at 40. Read little-endian, these bytes
  // give a size far larger than the image.
  std::memcpy(lying.data() + 40, "\x00\xff\xff\xff", 4);
  PmSoundWave refused;
  EXPECT_FALSE(refused.loadMemory(lying.data(), static_cast<DWORD>(lying.size())));
  // The fourth byte of the format chunk's name is not compared.
  std::vector<BYTE> image = good;
  // Offsets 12..15 hold the fmt chunk's name, so this alters only its last byte.
  image[15] = 'X';
  PmSoundWave wave;
  EXPECT_TRUE(wave.loadMemory(image.data(), static_cast<DWORD>(image.size())));
  // Every truncation of the header fails cleanly; the PCM may be cut short.
  for (size_t length = 0; length < 44; ++length) {
    PmSoundWave cut;
    EXPECT_FALSE(cut.loadMemory(good.data(), static_cast<DWORD>(length))) << "cut to " << length;
  }
}

TEST_F(SourceTest, WaveDataThatClaimsTooMuchPlaysWhatIsThere) {
  WaveLayout layout;
  // The data chunk claims nearly 2 GiB while only 1764 bytes follow.
  layout.dataSizeOverride = 0x7FFFFFF0;
  std::vector<BYTE> pcm = sound_test::asBytes(sound_test::rampFrames(441));
  std::vector<BYTE> image = makeWave(layout, pcm);
  PmSoundWave wave;
  ASSERT_TRUE(wave.loadMemory(image.data(), static_cast<DWORD>(image.size())));
  // 441 frames of 4 bytes make 1764 bytes. At 176.4 bytes per millisecond that is 10 ms, so
  // duration comes from the bytes actually present.
  EXPECT_EQ(wave.getDurationMs(), 10u);
  std::vector<BYTE> buffer(1 << 16);
  // Fields in order: offset into the fragment, buffer, capacity, start ms, end ms. An end of
  // 0xFFFFFFFF runs to the end of the PCM.
  PmFillRequest request{0, buffer.data(), static_cast<DWORD>(buffer.size()), 0, 0xFFFFFFFF};
  EXPECT_EQ(wave.fill(request), pcm.size());
  EXPECT_EQ(std::memcmp(buffer.data(), pcm.data(), pcm.size()), 0);
}

TEST_F(SourceTest, WaveFragmentYieldsTheBytesBetweenItsTimes) {
  // 44.1 kHz stereo: 176.4 bytes per millisecond, 4-byte frames.
  std::vector<int16_t> frames = sound_test::rampFrames(44100);
  std::vector<BYTE> image = makeWave(WaveLayout{}, sound_test::asBytes(frames));
  PmSoundWave wave;
  ASSERT_TRUE(wave.loadMemory(image.data(), static_cast<DWORD>(image.size())));
  struct Case {
    DWORD startMs, endMs, offset, capacity;
    DWORD expectedBytes;
    DWORD firstFrame;  // index of the first frame delivered
  };
  // Each end is floored to a frame separately, as ms * 44100 / 1000. For 484..994 that gives
  // frames 21344 and 43835, so 22491 frames or 89964 bytes; 614576 % 176400 / 4 is the same frame
  // 21344. For 10..20 ms the fragment is frames 441..882, 1764 bytes. Capacity 100 cuts it to 100
  // bytes. Offset 100 skips 25 frames, leaving 1664. An offset equal to the fragment's length
  // yields nothing. For 900..5000 the end is clamped to the 44100 frames present, giving 4410
  // frames.
  const Case cases[] = {
      {0, 1000, 0, 1 << 20, 176400, 0},
      {3484 % 1000, 3994 % 1000, 0, 1 << 20, 89964, 614576 % 176400 / 4},  // 484..994 ms
      {10, 20, 0, 100, 100, 441},
      {10, 20, 100, 1 << 20, 1764 - 100, 441 + 25},
      {10, 20, 1764, 1 << 20, 0, 0},
      {500, 400, 0, 1 << 20, 0, 0},  // end before start
      {900, 5000, 0, 1 << 20, 17640, 39690},  // end past the PCM
  };
  std::vector<BYTE> buffer(1 << 20);
  for (const Case& item : cases) {
    PmFillRequest request{item.offset, buffer.data(), item.capacity, item.startMs, item.endMs};
    DWORD bytes = wave.fill(request);
    EXPECT_EQ(bytes, item.expectedBytes) << item.startMs << ".." << item.endMs << " from " << item.offset;
    // fill writes the number of bytes delivered back into the request's capacity.
    EXPECT_EQ(request.capacity, bytes);
    // The first sample is compared only when at least one whole frame arrived.
    if (bytes >= 4) {
      int16_t left;
      std::memcpy(&left, buffer.data(), 2);
      EXPECT_EQ(left, frames[item.firstFrame * 2]) << item.startMs << ".." << item.endMs << " from " << item.offset;
    }
  }
}

TEST_F(SourceTest, WaveFormatOf16BytesIsWidenedTo18) {
  WaveLayout layout;
  layout.fmtSize = 16;
  std::vector<BYTE> image = makeWave(layout, sound_test::asBytes(sound_test::rampFrames(4)));
  PmSoundWave wave;
  ASSERT_TRUE(wave.loadMemory(image.data(), static_cast<DWORD>(image.size())));
  std::vector<BYTE> saved(wave.getFileSize());
  // saveTo writes exactly getFileSize() bytes when given that much room.
  ASSERT_EQ(wave.saveTo(saved.data(), static_cast<DWORD>(saved.size())), saved.size());
  // Offset 16 is the fmt chunk's size field; its low byte is 18 after widening.
  EXPECT_EQ(saved[16], 18);  // the written fmt chunk holds the full record
  // One byte short of the full image, saveTo writes nothing and returns 0.
  EXPECT_EQ(wave.saveTo(saved.data(), static_cast<DWORD>(saved.size() - 1)), 0u);
  PmSoundWave copy;
  // The widened image must load again.
  EXPECT_TRUE(copy.loadMemory(saved.data(), static_cast<DWORD>(saved.size())));
}

TEST_F(SourceTest, WaveLoadsFromAFileAndNotFromAMissingOne) {
  std::vector<BYTE> image = makeWave(WaveLayout{}, sound_test::asBytes(sound_test::rampFrames(4410)));
  std::string path = sound_test::writeDeviceFile("effect.wav", image);
  PmSoundWave wave;
  EXPECT_TRUE(wave.loadFile(path));
  // 4410 frames at 44100 per second is 100 ms.
  EXPECT_EQ(wave.getDurationMs(), 100u);
  EXPECT_FALSE(wave.loadFile("\\missing.wav"));
  // A failed load clears what the earlier successful load left, so format and duration both reset.
  EXPECT_EQ(wave.getFormat(), nullptr);
  EXPECT_EQ(wave.getDurationMs(), 0u);
}

class OggSourceTest : public SourceTest {
protected:
  void SetUp() override {
    // Each test gets tone.ogg written afresh through writeDeviceFile; path_ is what loadFile is
    // given.
    path_ = sound_test::writeDeviceFile("tone.ogg", sound_test::readTestData("tone.ogg"));
  }
  std::string path_;
};

TEST_F(OggSourceTest, LoadsFormatAndDuration) {
  PmSoundOGG ogg(false);
  auto bytes = sound_test::readTestData("tone.ogg");
  // The Ogg source refuses an in-memory image of the same bytes that load from a file.
  EXPECT_FALSE(ogg.loadMemory(bytes.data(), static_cast<DWORD>(bytes.size())));
  ASSERT_TRUE(ogg.loadFile(path_));
  const WAVEFORMATEX* format = ogg.getFormat();
  ASSERT_NE(format, nullptr);
  // Whatever the stream holds, the source presents 16-bit stereo 44.1 kHz PCM.
  EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(format->nChannels, 2);
  EXPECT_EQ(format->nSamplesPerSec, 44100u);
  EXPECT_EQ(format->wBitsPerSample, 16);
  EXPECT_EQ(format->nBlockAlign, 4);
  EXPECT_EQ(format->nAvgBytesPerSec, 176400u);
  EXPECT_EQ(format->cbSize, 0);
  EXPECT_EQ(ogg.getDurationMs(), 1000u);
  // An Ogg source reports no file size, unlike a WAVE source.
  EXPECT_EQ(ogg.getFileSize(), 0u);
}

TEST_F(OggSourceTest, RefusesWhatIsNotOggVorbis) {
  std::vector<BYTE> wave = makeWave(WaveLayout{}, sound_test::asBytes(sound_test::rampFrames(100)));
  PmSoundOGG ogg(false);
  // A WAVE image under an .ogg name is refused by content.
  EXPECT_FALSE(ogg.loadFile(sound_test::writeDeviceFile("fake.ogg", wave)));
  EXPECT_EQ(ogg.getFormat(), nullptr);
  EXPECT_FALSE(ogg.loadFile("\\missing.ogg"));
  std::vector<BYTE> buffer(1000);
  PmFillRequest request{0, buffer.data(), 1000, 0, 1000};
  // After failed loads, fill yields nothing rather than reading from an unloaded stream.
  EXPECT_EQ(ogg.fill(request), 0u);
}

TEST_F(OggSourceTest, FragmentYieldsExactlyItsSamples) {
  struct Case {
    DWORD startMs, endMs, capacity;
  };
  // The cases cover the whole tone, an inner span, and a capacity too small for one call. A span
  // ending at the stream's end and an end before the start complete the set.
  const Case cases[] = {{0, 1000, 32768}, {250, 750, 32768}, {123, 457, 1000}, {900, 1000, 4096}, {600, 500, 32768}};
  // Decoding on demand and decoding up front must deliver the same bytes.
  for (bool preDecode : {false, true}) {
    PmSoundOGG ogg(preDecode);
    ASSERT_TRUE(ogg.loadFile(path_));
    for (const Case& item : cases) {
      std::vector<BYTE> out;
      std::vector<BYTE> buffer(item.capacity);
      // The offset grows by what each call delivered, and the first empty return ends the
      // fragment.
      for (DWORD offset = 0;;) {
        PmFillRequest request{offset, buffer.data(), item.capacity, item.startMs, item.endMs};
        DWORD bytes = ogg.fill(request);
        if (bytes == 0) break;
        out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
        offset += bytes;
      }
      // As with WAVE, both ends are floored to frames separately. For 123..457 that gives 20153 -
      // 5424 = 14729 frames, or 58916 bytes.
      uint64_t expectedFrames = item.endMs > item.startMs
                                    ? uint64_t{item.endMs} * 44100 / 1000 - uint64_t{item.startMs} * 44100 / 1000
                                    : 0;
      EXPECT_EQ(out.size(), expectedFrames * 4)
          << item.startMs << ".." << item.endMs << (preDecode ? " pre-decoded" : "");
      // Lossy, but near what went in.
      if (out.size() >= 4000) {
        int16_t sample;
        std::memcpy(&sample, out.data() + 2000, 2);
        EXPECT_NEAR(sample, 13000, 2500) << item.startMs << ".." << item.endMs;
      }
    }
  }
}

// After reading elsewhere, asking again for 200..800 from offset 4096 must give the same bytes. So
// the source repositions instead of continuing where it stopped.
TEST_F(OggSourceTest, ReadingOutOfOrderSeeks) {
  PmSoundOGG ogg(false);
  ASSERT_TRUE(ogg.loadFile(path_));
  std::vector<BYTE> first(8192), again(8192);
  PmFillRequest request{4096, first.data(), 8192, 200, 800};
  ASSERT_EQ(ogg.fill(request), 8192u);
  PmFillRequest elsewhere{0, again.data(), 8192, 0, 100};
  ASSERT_EQ(ogg.fill(elsewhere), 8192u);
  PmFillRequest repeat{4096, again.data(), 8192, 200, 800};
  ASSERT_EQ(ogg.fill(repeat), 8192u);
  EXPECT_EQ(first, again);
}

TEST_F(OggSourceTest, ReaderGivesTheStreamsSamplesWhetherItKeepsThemOrNot) {
  // Two fragments read by turns, then both again: the samples must be the
  // stream's as decoded front to back, kept or not; what is kept is decoded
  // once.
  const auto stream = sound_test::readTestData("music.ogg");
  PmOggDecoder linear;
  ASSERT_TRUE(linear.open(stream.data(), static_cast<DWORD>(stream.size())));
  // totalFrames times 4 bytes per frame sizes the reference copy of the whole decoded stream.
  std::vector<BYTE> whole(static_cast<size_t>(linear.totalFrames()) * 4);
  for (size_t done = 0; done < whole.size();) {
    // The stream is read front to back in pieces of at most 65536 bytes.
    long got = linear.readNext(whole.data() + done, static_cast<DWORD>(std::min<size_t>(whole.size() - done, 65536)));
    // Each read must make progress, or this loop would never end.
    ASSERT_GT(got, 0);
    done += static_cast<size_t>(got);
  }
  auto wanted = [&](DWORD startMs, DWORD endMs) {
    const size_t first = size_t{startMs} * 44100 / 1000 * 4;
    // An end of 0 means the stream's end, and any end is clamped to the decoded length.
    const size_t last = endMs ? std::min(whole.size(), size_t{endMs} * 44100 / 1000 * 4) : whole.size();
    return std::vector<BYTE>(whole.begin() + static_cast<std::ptrdiff_t>(first),
                             whole.begin() + static_cast<std::ptrdiff_t>(last));
  };
  struct Fragment {
    DWORD startMs, endMs;
  };
  // Pairs of fragments that meet, that share a start, and that lie at opposite ends of the stream.
  const Fragment pairs[][2] = {
      {{7062, 9863}, {9863, 13200}},  // neighbours
      {{1147, 3484}, {1147, 2744}},   // one start
      {{18000, 0}, {0, 500}},         // to the stream's end, and its beginning
  };
  // A limit of 0 means nothing is kept; the other run uses the reader's own limit.
  for (uint64_t limit : {PmOggReader::kKeepLimitBytes, uint64_t{0}}) {
    SCOPED_TRACE(limit ? "kept" : "not kept");
    // One reader serves both passes, so the second pass finds whatever the first kept.
    PmOggReader reader(limit);
    ASSERT_TRUE(reader.open(stream.data(), static_cast<DWORD>(stream.size())));
    for (int pass = 0; pass < 2; ++pass) {
      const size_t keptBefore = reader.keptBytes();
      for (const auto& pair : pairs) {
        std::vector<BYTE> heard[2];
        std::vector<BYTE> buffer(32768);
        // The two fragments are read by turns, each from the bytes it has so far, until a round in
        // which neither yields anything.
        for (bool any = true; any;) {
          any = false;
          for (int i = 0; i < 2; ++i) {
            DWORD got = reader.read(pair[i].startMs, pair[i].endMs, static_cast<DWORD>(heard[i].size()), buffer.data(),
                                    static_cast<DWORD>(buffer.size()));
            heard[i].insert(heard[i].end(), buffer.begin(), buffer.begin() + got);
            any = any || got > 0;
          }
        }
        for (int i = 0; i < 2; ++i)
          EXPECT_TRUE(heard[i] == wanted(pair[i].startMs, pair[i].endMs))
              << "pass " << pass << ", " << pair[i].startMs << ".." << pair[i].endMs;
      }
      // Unchanged kept bytes on the second pass show nothing was decoded and kept again.
      if (limit == 0) EXPECT_EQ(reader.keptBytes(), 0u);
      else if (pass == 1) EXPECT_EQ(reader.keptBytes(), keptBefore) << "decoded again";
      else EXPECT_GT(reader.keptBytes(), 0u);
    }
  }
}

}  // namespace
