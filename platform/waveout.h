// Wave-out: PCM playback with the system's device model. Every opened handle
// is one voice of a software mixer over a single output device (44.1 kHz,
// 16-bit stereo; other PCM formats are converted when a buffer is written).
// Buffers queued on a handle play in order; WOM_DONE is sent through the
// handle's callback once a buffer has been played, on a platform thread (never
// from inside a call the caller made, except waveOutReset and waveOutClose,
// which return every queued buffer before they return).
//
// Volumes pack the left channel in the low 16 bits and the right channel in
// the high 16 bits. The volume of a handle applies to that voice only; handle
// 0 stands for the system volume, the mixer's master volume, which is kept in
// the registry across runs.
//
// Backends: the real one plays through SDL2. The headless one is a null
// device that plays in virtual time: whenever the platform clock moves, it
// mixes exactly the audio that fits into the elapsed time and returns the
// buffers that finished, so a 510 ms sound takes 510 ms of virtual time. It
// can record what it mixed (capture) for tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wintypes.h"

using MMRESULT = UINT;
using DWORD_PTR = uintptr_t;

struct PlatWaveOut;
using HWAVEOUT = PlatWaveOut*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFF;
constexpr WORD WAVE_FORMAT_PCM = 1;

// Messages sent to the callback.
constexpr UINT WOM_OPEN = 0x3BB;
constexpr UINT WOM_CLOSE = 0x3BC;
constexpr UINT WOM_DONE = 0x3BD;

// waveOutOpen flags.
constexpr DWORD CALLBACK_NULL = 0x00000;
constexpr DWORD CALLBACK_FUNCTION = 0x30000;
constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;

// WAVEHDR dwFlags.
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;

#pragma pack(push, 2)
// The 18-byte PCM format record; cbSize extra bytes may follow it in memory.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

// WOM_DONE: param1 is the WAVEHDR* that finished. The callback must not call
// waveOutReset or waveOutClose; it may take locks the caller never holds
// across a wave-out call.
using WaveOutProc = void (*)(HWAVEOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);

namespace plat {

// 1 when an output device can be used, else 0.
UINT waveOutGetNumDevs();

// Opens a voice. `deviceId` is 0 or WAVE_MAPPER. The format must be PCM with
// 1 or 2 channels of 8 or 16 bits, 1000 to 192000 samples per second and a
// block alignment of channels × bytes per sample (WAVERR_BADFORMAT otherwise).
// With WAVE_FORMAT_QUERY only the format is checked. `callback` (with
// CALLBACK_FUNCTION) receives WOM_DONE for each buffer played.
MMRESULT waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, WaveOutProc callback,
                     DWORD_PTR instance, DWORD flags);
// Returns every queued buffer (WOM_DONE) and ends the voice; no callback for
// it runs after this returns.
MMRESULT waveOutClose(HWAVEOUT handle);
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize);
// Queues a prepared buffer (dwBufferLength bytes of lpData; a partial sample
// frame at the end is dropped). The buffer must stay valid until WOM_DONE.
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT headerSize);
// Stops the voice and returns every queued buffer (WOM_DONE on the calling
// thread) before it returns.
MMRESULT waveOutReset(HWAVEOUT handle);
// Handle 0: the system volume.
MMRESULT waveOutGetVolume(HWAVEOUT handle, DWORD* volume);
MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume);

// Headless backend only (tests).
// Makes waveOutGetNumDevs report no device (true) or the null device (false).
void audioSimulateNoDevice(bool noDevice);
// Starts recording (true; earlier recordings are dropped) or stops it. While
// recording, every stretch of time in which some voice has audio is appended
// as mixed 44.1 kHz stereo frames (interleaved left, right), in 10 ms periods,
// so the last period of a stretch ends in silence.
void audioCapture(bool enable);
// The samples recorded so far; recording goes on.
std::vector<int16_t> audioCaptured();
// How many voices have audio queued right now (any backend). Tests wait for
// a player's worker to queue its first buffer before they let time pass.
UINT audioSoundingVoices();

}  // namespace plat
