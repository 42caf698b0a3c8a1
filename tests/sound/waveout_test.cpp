// The wave-out layer on the headless null device: buffers play in order in
// virtual time, come back once played, voices mix with saturation, volumes
// apply where they should, other PCM formats are converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/waveout.h"
#include "tests/sound/SoundTestSupport.h"

namespace {

using sound_test::TempHome;

// Fills only the format fields and derives the rest, e.g. 2 channels of 16 bits give nBlockAlign 4
// and 44100 × 4 = 176400 bytes per second.
WAVEFORMATEX pcmFormat(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  return format;
}

// Collects the headers handed back through WOM_DONE in arrival order; the callback and count()
// both take the mutex before touching the list.
struct DoneLog {
  std::mutex mutex;
  std::vector<WAVEHDR*> done;
  // Ignores every message except WOM_DONE; instance is the DoneLog address given to waveOutOpen
  // and param1 is the finished header.
  static void callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != WOM_DONE) return;
    auto* log = reinterpret_cast<DoneLog*>(instance);
    std::lock_guard guard(log->mutex);
    log->done.push_back(reinterpret_cast<WAVEHDR*>(param1));
  }
  size_t count() {
    std::lock_guard guard(mutex);
    return done.size();
  }
};

// A voice with its buffers; closes itself.
struct Voice {
  HWAVEOUT handle = nullptr;
  DoneLog log;
  // Each buffer's bytes live in their own inner vector, so growing the outer vector moves the
  // inner vectors without moving the bytes that lpData points at.
  std::vector<std::vector<BYTE>> storage;
  std::vector<WAVEHDR> headers;

  explicit Voice(const WAVEFORMATEX& format) {
    EXPECT_EQ(plat::waveOutOpen(&handle, WAVE_MAPPER, &format, &DoneLog::callback, reinterpret_cast<DWORD_PTR>(&log),
                                CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    // Reserving keeps the addresses queue() returns valid for the first 16 headers; a 17th would
    // reallocate and leave earlier pointers dangling.
    headers.reserve(16);
  }
  // A handle left null by a failed open is not closed.
  ~Voice() {
    if (handle) plat::waveOutClose(handle);
  }
  // Takes ownership of the bytes, prepares a fresh header over them and writes it at once; the
  // returned pointer is what WOM_DONE later reports.
  WAVEHDR* queue(std::vector<BYTE> bytes) {
    storage.push_back(std::move(bytes));
    headers.push_back(WAVEHDR{});
    WAVEHDR* header = &headers.back();
    header->lpData = reinterpret_cast<char*>(storage.back().data());
    header->dwBufferLength = static_cast<DWORD>(storage.back().size());
    EXPECT_EQ(plat::waveOutPrepareHeader(handle, header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(plat::waveOutWrite(handle, header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    return header;
  }
};

class WaveOutTest : public ::testing::Test {
protected:
  // Every test starts with a device present, the master volume at full on both channels and
  // capture switched on, so one test's settings do not carry into the next.
  void SetUp() override {
    plat::audioSimulateNoDevice(false);
    plat::waveOutSetVolume(nullptr, 0xFFFFFFFF);
    plat::audioCapture(true);
  }
  void TearDown() override { plat::audioCapture(false); }
  TempHome home;
};

TEST_F(WaveOutTest, BuffersPlayInOrderAndReturnOncePlayed) {
  // 441 frames at 44100 Hz last 10 ms, so the first buffer ends at 10 ms and the second at 20 ms
  // of virtual time.
  Voice voice(pcmFormat(2, 44100, 16));
  auto first = sound_test::rampFrames(441);
  auto second = sound_test::constantFrames(441, 777);
  WAVEHDR* a = voice.queue(sound_test::asBytes(first));
  WAVEHDR* b = voice.queue(sound_test::asBytes(second));
  EXPECT_TRUE(a->dwFlags & WHDR_INQUEUE);

  // At 5 ms the first buffer is only half played, so none may have come back yet.
  plat::advanceClock(5);
  EXPECT_EQ(voice.log.count(), 0u) << "a buffer came back before it was played";
  plat::advanceClock(5);
  ASSERT_EQ(voice.log.count(), 1u);
  EXPECT_EQ(voice.log.done[0], a);
  EXPECT_TRUE(a->dwFlags & WHDR_DONE);
  EXPECT_FALSE(a->dwFlags & WHDR_INQUEUE);
  plat::advanceClock(10);
  ASSERT_EQ(voice.log.count(), 2u);
  EXPECT_EQ(voice.log.done[1], b);

  // The capture must start with exactly the two buffers' samples in queue order; anything after
  // them is cut off before comparing.
  auto expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  auto captured = plat::audioCaptured();
  ASSERT_GE(captured.size(), expected.size());
  captured.resize(expected.size());
  EXPECT_EQ(captured, expected);
}

TEST_F(WaveOutTest, MixingSaturatesInsteadOfWrapping) {
  struct Case {
    int16_t level;
    int16_t expected;
  };
  // Two equal voices add: 30000 + 30000 = 60000 clamps to 32767, −60000 clamps to −32768, and
  // 20000 passes unchanged, so only overflow is altered.
  for (Case item : {Case{30000, 32767}, Case{-30000, -32768}, Case{10000, 20000}}) {
    // Restarting capture for each case keeps each case's 441 stereo frames (882 samples) separate.
    plat::audioCapture(true);
    Voice one(pcmFormat(2, 44100, 16));
    Voice two(pcmFormat(2, 44100, 16));
    one.queue(sound_test::asBytes(sound_test::constantFrames(441, item.level)));
    two.queue(sound_test::asBytes(sound_test::constantFrames(441, item.level)));
    plat::advanceClock(10);
    auto captured = plat::audioCaptured();
    ASSERT_EQ(captured.size(), 882u) << "level " << item.level;
    EXPECT_TRUE(std::all_of(captured.begin(), captured.end(), [&](int16_t s) { return s == item.expected; }))
        << "two voices at " << item.level << " gave " << captured[0];
  }
}

TEST_F(WaveOutTest, VoiceVolumeAppliesToItsVoiceAndMasterToAll) {
  Voice quiet(pcmFormat(2, 44100, 16));
  Voice loud(pcmFormat(2, 44100, 16));
  // The low word is the left volume and the high word the right: 0x8000 halves and 0x4000
  // quarters, while the loud voice keeps full volume.
  ASSERT_EQ(plat::waveOutSetVolume(quiet.handle, 0x40008000), MMSYSERR_NOERROR);
  DWORD volume = 0;
  ASSERT_EQ(plat::waveOutGetVolume(quiet.handle, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0x40008000u);
  quiet.queue(sound_test::asBytes(sound_test::constantFrames(441, 20000)));
  loud.queue(sound_test::asBytes(sound_test::constantFrames(441, 1000)));
  plat::advanceClock(10);
  auto captured = plat::audioCaptured();
  ASSERT_EQ(captured.size(), 882u);
  EXPECT_NEAR(captured[0], 10000 + 1000, 2);  // left: half of 20000
  EXPECT_NEAR(captured[1], 5000 + 1000, 2);   // right: a quarter

  plat::audioCapture(true);
  // A null handle sets the master volume, which applies on top of each voice's own: with 0x8000 on
  // the left, (10000 + 1000) / 2 = 5500.
  ASSERT_EQ(plat::waveOutSetVolume(nullptr, 0x80008000), MMSYSERR_NOERROR);
  quiet.queue(sound_test::asBytes(sound_test::constantFrames(441, 20000)));
  loud.queue(sound_test::asBytes(sound_test::constantFrames(441, 1000)));
  plat::advanceClock(10);
  captured = plat::audioCaptured();
  ASSERT_EQ(captured.size(), 882u);
  EXPECT_NEAR(captured[0], 5500, 2);
}

TEST_F(WaveOutTest, SystemVolumeIsKeptInTheRegistry) {
  // The master volume set through a null handle is stored as a DWORD named Volume under
  // \ControlPanel\Volume of the current user and read back unchanged.
  ASSERT_EQ(plat::waveOutSetVolume(nullptr, 0x12345678), MMSYSERR_NOERROR);
  HKEY key = nullptr;
  ASSERT_EQ(plat::regOpenKey(HKEY_CURRENT_USER, "\\ControlPanel\\Volume", &key), ERROR_SUCCESS);
  DWORD stored = 0;
  EXPECT_TRUE(plat::regGetDword(key, "Volume", &stored));
  EXPECT_EQ(stored, 0x12345678u);
  plat::regCloseKey(key);
  DWORD volume = 0;
  EXPECT_EQ(plat::waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0x12345678u);
}

TEST_F(WaveOutTest, OtherFormatsAreConverted) {
  struct Case {
    WORD channels;
    WORD bits;
    DWORD rate;
    int16_t expectedLevel;
  };
  // Each case sends 100 ms at its own rate, and the output runs at 44100 Hz, so every case should
  // sound for rate/10 × 44100/rate = 4410 frames, within 5.
  const Case cases[] = {
      {1, 8, 22050, 16384},    // unsigned 8-bit byte 192
      {2, 8, 44100, 16384},
      {1, 16, 11025, 12345},
      {2, 16, 48000, 12345},
      {1, 16, 44100, 12345},
  };
  for (const Case& item : cases) {
    plat::audioCapture(true);
    WAVEFORMATEX format = pcmFormat(item.channels, item.rate, item.bits);
    const size_t frames = item.rate / 10;  // 100 ms
    std::vector<BYTE> bytes;
    // 8-bit PCM is unsigned with 128 as silence, so byte 192 becomes (192 − 128) × 256 = 16384
    // when widened to 16 bits.
    if (item.bits == 8) {
      bytes.assign(frames * item.channels, 192);
    } else {
      std::vector<int16_t> samples(frames * item.channels, 12345);
      bytes = sound_test::asBytes(samples);
    }
    Voice voice(format);
    voice.queue(bytes);
    // 200 ms of virtual time covers the 100 ms buffer plus room for it to come back through
    // WOM_DONE.
    sound_test::advance(200);
    auto captured = plat::audioCaptured();
    size_t sounding = sound_test::soundingFrames(captured);
    EXPECT_NEAR(static_cast<double>(sounding), frames * 44100.0 / item.rate, 5.0)
        << item.channels << " channels, " << item.bits << " bits, " << item.rate << " Hz";
    ASSERT_FALSE(captured.empty());
    // Samples 200 and 201 are the left and right of output frame 100, well inside the sound; mono
    // input must reach both channels.
    EXPECT_EQ(captured[200], item.expectedLevel) << item.channels << " channels, " << item.bits << " bits";
    EXPECT_EQ(captured[201], item.expectedLevel);
    EXPECT_EQ(voice.log.count(), 1u);
  }
}

TEST_F(WaveOutTest, ResetReturnsEveryQueuedBufferBeforeItReturns) {
  Voice voice(pcmFormat(2, 44100, 16));
  WAVEHDR* headers[3];
  // Each buffer holds 4410 frames, or 100 ms, so after 50 ms none has finished and the first is
  // still playing.
  for (auto& header : headers) header = voice.queue(sound_test::asBytes(sound_test::constantFrames(4410, 100)));
  plat::advanceClock(50);
  EXPECT_EQ(voice.log.count(), 0u);
  EXPECT_EQ(plat::waveOutUnprepareHeader(voice.handle, headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  // Reset hands back all three buffers before it returns, in queue order, each marked done and
  // then free to unprepare.
  ASSERT_EQ(plat::waveOutReset(voice.handle), MMSYSERR_NOERROR);
  ASSERT_EQ(voice.log.count(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(voice.log.done[i], headers[i]) << "buffer " << i << " returned out of order";
    EXPECT_TRUE(headers[i]->dwFlags & WHDR_DONE);
    EXPECT_EQ(plat::waveOutUnprepareHeader(voice.handle, headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  // After the reset nothing may play or call back, even 500 ms later.
  plat::audioCapture(true);
  sound_test::advance(500);
  EXPECT_EQ(voice.log.count(), 3u);
  EXPECT_EQ(sound_test::soundingFrames(plat::audioCaptured()), 0u);
}

TEST_F(WaveOutTest, ClosedHandleIsRefusedAndNeverCallsBack) {
  DoneLog log;
  HWAVEOUT handle = nullptr;
  WAVEFORMATEX format = pcmFormat(2, 44100, 16);
  ASSERT_EQ(plat::waveOutOpen(&handle, WAVE_MAPPER, &format, &DoneLog::callback, reinterpret_cast<DWORD_PTR>(&log),
                              CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<BYTE> bytes = sound_test::asBytes(sound_test::constantFrames(4410, 5));
  WAVEHDR header{};
  header.lpData = reinterpret_cast<char*>(bytes.data());
  header.dwBufferLength = static_cast<DWORD>(bytes.size());
  // Writing an unprepared header is refused, so the write after preparing is the only one queued.
  EXPECT_EQ(plat::waveOutWrite(handle, &header, sizeof header), WAVERR_UNPREPARED);
  ASSERT_EQ(plat::waveOutPrepareHeader(handle, &header, sizeof header), MMSYSERR_NOERROR);
  ASSERT_EQ(plat::waveOutWrite(handle, &header, sizeof header), MMSYSERR_NOERROR);
  // Closing with a buffer still queued returns it through the callback before close returns, and
  // no later time advance brings another.
  ASSERT_EQ(plat::waveOutClose(handle), MMSYSERR_NOERROR);
  EXPECT_EQ(log.count(), 1u) << "close must return the queued buffer";
  sound_test::advance(200);
  EXPECT_EQ(log.count(), 1u);
  DWORD volume = 0;
  // Once closed, the old handle value is refused by every call, including a second close.
  EXPECT_EQ(plat::waveOutGetVolume(handle, &volume), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(plat::waveOutWrite(handle, &header, sizeof header), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(plat::waveOutClose(handle), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOutTest, UnsupportedFormatsAreRefused) {
  struct Case {
    const char* what;
    WAVEFORMATEX format;
  };
  // Each case differs from valid 16-bit stereo at 44100 Hz in one field; nBlockAlign 3 disagrees
  // with the 4 bytes per frame that the other fields imply.
  WAVEFORMATEX base = pcmFormat(2, 44100, 16);
  std::vector<Case> cases;
  cases.push_back({"not PCM", base});
  cases.back().format.wFormatTag = 2;
  cases.push_back({"three channels", pcmFormat(3, 44100, 16)});
  cases.push_back({"12 bits", pcmFormat(2, 44100, 12)});
  cases.push_back({"500 Hz", pcmFormat(2, 500, 16)});
  cases.push_back({"block alignment", base});
  cases.back().format.nBlockAlign = 3;
  for (const Case& item : cases) {
    HWAVEOUT handle = nullptr;
    EXPECT_EQ(plat::waveOutOpen(&handle, WAVE_MAPPER, &item.format, nullptr, 0, CALLBACK_NULL), WAVERR_BADFORMAT)
        << item.what;
    // WAVE_FORMAT_QUERY only asks whether the format would open, so no handle is passed, and it
    // must give the same refusal.
    EXPECT_EQ(plat::waveOutOpen(nullptr, WAVE_MAPPER, &item.format, nullptr, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT)
        << item.what;
  }
}

TEST_F(WaveOutTest, NoDeviceMeansNothingOpens) {
  // The simulated missing device reports zero devices and refuses to open with MMSYSERR_NODRIVER;
  // switching it back restores one device.
  plat::audioSimulateNoDevice(true);
  EXPECT_EQ(plat::waveOutGetNumDevs(), 0u);
  HWAVEOUT handle = nullptr;
  WAVEFORMATEX format = pcmFormat(2, 44100, 16);
  EXPECT_EQ(plat::waveOutOpen(&handle, WAVE_MAPPER, &format, nullptr, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  plat::audioSimulateNoDevice(false);
  EXPECT_EQ(plat::waveOutGetNumDevs(), 1u);
}

}  // namespace
