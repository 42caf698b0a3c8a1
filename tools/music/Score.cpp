/*
 * Parses score text into a Score: header settings, patches, sections and a flat list of note
 * events. The text is split once into lines of whitespace-separated tokens. Parser then walks
 * those lines with a single cursor, `next`, which every reader advances, so each nested block
 * (patch, pattern, section, repeat) consumes its lines up to its matching "end". Events are kept
 * as a tree of notes, pattern plays and repeats. Only after the whole text is read are the top
 * level and each section expanded into NoteEvents, so a pattern or patch may be used above its
 * definition. Every error throws a ParseError carrying a line number, which parseScore turns into
 * a message.
 */
#include "tools/music/Score.h"

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

namespace music {
namespace {

// Limits on expansion: MaximumDepth bounds nesting of plays and repeats, MaximumNotes the notes
// produced, MaximumCount a play's or repeat's repetitions, and MaximumWork the events and
// iterations visited across the whole expansion.
constexpr int MaximumDepth = 16;
constexpr size_t MaximumNotes = 200000;
constexpr int MaximumCount = 10000;
constexpr size_t MaximumWork = 2000000;

struct Event;
using EventList = std::vector<Event>;

// One parsed line of a block, not yet expanded; `time` is relative to the offset of whatever
// contains it, and which fields matter depends on `kind`.
struct Event {
  enum class Kind { Note, Play, Repeat } kind = Kind::Note;
  int line = 0;
  double time = 0.0;
  // Note
  std::string patch;
  // Several pitches joined by '+' give a chord; expansion turns each frequency into its own
  // NoteEvent.
  std::vector<double> frequencies;
  double duration = 0.0;
  double pan = 0.0;
  // Note and Play: velocity; Repeat: velocity at the first repetition
  double velocity = 1.0;
  // Play
  std::string pattern;
  // Semitones, added to any transpose inherited from enclosing plays.
  double transpose = 0.0;
  // Repetitions of a play or repeat, spaced `every` seconds apart; a play with every=0 stacks its
  // copies at the same time.
  int times = 1;
  double every = 0.0;
  // Repeat
  double everyEnd = 0.0;
  // Velocity at the last repetition; repetitions in between are interpolated linearly.
  double velocityEnd = 1.0;
  // Events inside a repeat block, expanded once per repetition.
  EventList children;
};

// "text" in quotes, built by appending: GCC 12 misreports the equivalent
// chain of operator+ under -Wrestrict.
std::string quote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  quoted.append(text);
  quoted += '"';
  return quoted;
}

// `line` is 1-based; 0 marks an error about the whole score rather than one line.
class ParseError {
public:
  ParseError(int line, std::string what) : line(line), what(std::move(what)) {}
  int line;
  std::string what;
};

// Splits on space, tab and carriage return, so CRLF text tokenizes like LF text; runs of blanks
// yield no empty tokens.
std::vector<std::string> tokenize(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  for (char c : line) {
    // A comment starts with '#' at the start of a word; inside one it is a sharp.
    if (c == '#' && current.empty()) break;
    // A '#' that is not the first character of a word is kept, so "C#4" stays one token.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

class Parser {
public:
  // Using `<=` keeps the empty line after a final newline, and empty text still yields one line,
  // so line indices match the text's line count.
  Parser(std::string_view text, Score* score) : score(score) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      lines.push_back(tokenize(text.substr(start, end - start)));
      start = end + 1;
    }
  }

  // Top-level words set header values or open blocks; any other word is handed back to parseEvents
  // as a single event, so a top-level repeat still consumes its block.
  void run() {
    EventList topLevel;
    // Each reader post-increments `next`, so while a line is handled `next` equals its 1-based
    // line number, which fail() reports.
    while (next < lines.size()) {
      const std::vector<std::string>& tokens = lines[next++];
      if (tokens.empty()) continue;
      const std::string& word = tokens[0];
      if (word == "rate") {
        score->rate = static_cast<int>(number(tokens, 1, 8000, 192000));
      } else if (word == "channels") {
        score->channels = static_cast<int>(number(tokens, 1, 1, 2));
      } else if (word == "length") {
        score->length = time(tokens, 1);
        if (score->length <= 0 || score->length > 600) fail("the length must be above 0 and at most 600 s");
      } else if (word == "beat") {
        score->beat = time(tokens, 1);
        if (score->beat <= 0) fail("the beat must be longer than 0");
      } else if (word == "seed") {
        score->seed = static_cast<uint32_t>(number(tokens, 1, 0, 4294967295.0));
      } else if (word == "quality") {
        score->quality = number(tokens, 1, -0.1, 1.0);
      } else if (word == "peak") {
        score->peakDb = number(tokens, 1, -60, 0);
      } else if (word == "loop") {
        expectCount(tokens, 2);
        if (tokens[1] != "on" && tokens[1] != "off") fail("loop takes on or off");
        score->loop = tokens[1] == "on";
      } else if (word == "reverb") {
        auto options = keyValues(tokens, 1, {"mix", "room", "damp", "width"});
        score->reverb.mix = option(options, "mix", 0.0, 0, 1);
        score->reverb.room = option(options, "room", 0.5, 0, 1);
        score->reverb.damp = option(options, "damp", 0.5, 0, 1);
        score->reverb.width = option(options, "width", 1.0, 0, 1);
      } else if (word == "patch") {
        parsePatch(tokens);
      } else if (word == "pattern") {
        expectCount(tokens, 2);
        // Patterns are only stored here; they are looked up by name during expansion after all
        // lines are read.
        if (patterns.count(tokens[1])) fail("pattern \"" + tokens[1] + "\" is defined twice");
        patterns[tokens[1]] = parseEvents();
      } else if (word == "section") {
        if (tokens.size() < 3) fail("section needs a start and an end");
        Section section;
        section.start = time(tokens, 1);
        section.end = time(tokens, 2);
        auto options = keyValues(tokens, 3, {"gain"});
        section.gain = option(options, "gain", 1.0, 0, 100);
        if (section.end <= section.start) fail("a section must end after it starts");
        if (score->length <= 0) fail("the length must be given before the first section");
        // The tolerance lets a section end exactly at the stream length even when time conversion
        // rounds slightly above it.
        if (section.end > score->length + 1e-9) fail("the section ends after the stream");
        // Ranges are treated as half-open, so sections 0–4 s and 4–8 s touch without overlapping.
        for (const Section& other : score->sections)
          if (section.start < other.end && other.start < section.end) fail("sections overlap");
        // The events are stored with the index of their section and expanded after parsing, offset
        // by the section start.
        sections.push_back({static_cast<int>(score->sections.size()), parseEvents()});
        score->sections.push_back(section);
      } else {
        // Step back so parseEvents rereads this line as the event it begins.
        --next;
        EventList single = parseEvents(true);
        for (Event& event : single) topLevel.push_back(std::move(event));
      }
    }
    if (score->length <= 0) throw ParseError(0, "the score gives no length");
    // Top-level notes get section -1, which marks notes outside every section.
    expand(topLevel, 0.0, 0.0, 1.0, -1, 0);
    for (const auto& [index, events] : sections)
      expand(events, score->sections[static_cast<size_t>(index)].start, 0.0, 1.0, index, 0);
  }

private:
  [[noreturn]] void fail(const std::string& what) const { throw ParseError(static_cast<int>(next), what); }

  // Counts include the leading word, so a count of 2 means one value.
  void expectCount(const std::vector<std::string>& tokens, size_t count) const {
    if (tokens.size() != count) fail(tokens[0] + " takes " + std::to_string(count - 1) + " value(s)");
  }

  static std::optional<double> parseDouble(std::string_view text) {
    double value = 0;
    // std::from_chars accepts a leading minus but not a plus, so the plus is dropped here.
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed and the value finite, so "3x", "inf" and "nan" are rejected.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  }

  double parseNumber(std::string_view text, double low, double high) const {
    const auto value = parseDouble(text);
    if (!value) fail(quote(text) + " is not a number");
    // Bounds are inclusive.
    if (*value < low || *value > high) {
      std::ostringstream message;
      message << "\"" << text << "\" is outside " << low << " .. " << high;
      fail(message.str());
    }
    return *value;
  }

  double number(const std::vector<std::string>& tokens, size_t index, double low, double high) const {
    if (index >= tokens.size()) fail(tokens[0] + " needs a value");
    return parseNumber(tokens[index], low, high);
  }

  // Seconds.
  double parseTime(std::string_view text) const {
    // A bare number is milliseconds. The "ms" test must come before "s", since "ms" also ends in
    // "s". Example: with a beat of 0.5 s, "2b" gives 2 × 0.5 = 1.0 s, and "250" gives 0.25 s.
    double scale = 0.001;
    if (text.ends_with("ms")) {
      text.remove_suffix(2);
    } else if (text.ends_with("s")) {
      text.remove_suffix(1);
      scale = 1.0;
    } else if (text.ends_with("b")) {
      text.remove_suffix(1);
      // Uses the beat in effect when this line is read, so a "beat" line affects only times after
      // it.
      scale = score->beat;
    }
    return parseNumber(text, 0, 1e6) * scale;
  }

  double time(const std::vector<std::string>& tokens, size_t index) const {
    if (index >= tokens.size()) fail(tokens[0] + " needs a time");
    return parseTime(tokens[index]);
  }

  double parsePitch(std::string_view text) const {
    // "440hz" gives a raw frequency between 1 and 20000 Hz with no note name.
    if (text.ends_with("hz")) {
      text.remove_suffix(2);
      return parseNumber(text, 1, 20000);
    }
    static const int Steps[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (text.empty() || text[0] < 'A' || text[0] > 'G') fail(quote(text) + " is not a pitch");
    // A note name is an uppercase letter; a lowercase 'b' right after it means flat, not the beat
    // suffix.
    int semitone = Steps[text[0] - 'A'];
    size_t position = 1;
    if (position < text.size() && (text[position] == '#' || text[position] == 'b')) {
      semitone += text[position] == '#' ? 1 : -1;
      ++position;
    }
    const double octave = parseNumber(text.substr(position), -1, 9);
    // The octave must be a whole number between -1 and 9.
    if (octave != std::floor(octave)) fail(quote(text) + " is not a pitch");
    // MIDI numbering puts C4 at 60 and A4 at 69. Example: "A4" gives (4+1)×12+9 = 69, so 440 Hz;
    // "C#4" gives 61, so about 277.2 Hz.
    const double midi = (octave + 1) * 12 + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
  }

  // Each token from `from` onward must be key=value with an allowed key given at most once; the
  // value is everything after the first '='.
  std::map<std::string, std::string> keyValues(const std::vector<std::string>& tokens, size_t from,
                                               std::initializer_list<const char*> allowed) const {
    std::map<std::string, std::string> values;
    for (size_t i = from; i < tokens.size(); ++i) {
      const size_t equals = tokens[i].find('=');
      if (equals == std::string::npos) fail("expected key=value, found \"" + tokens[i] + "\"");
      const std::string key = tokens[i].substr(0, equals);
      bool known = false;
      for (const char* name : allowed) known = known || key == name;
      if (!known) fail("unknown setting \"" + key + "\" for " + tokens[0]);
      if (values.count(key)) fail(quote(key) + " is given twice");
      values[key] = tokens[i].substr(equals + 1);
    }
    return values;
  }

  // Only a given value is parsed and range-checked; the fallback is returned as is.
  double option(const std::map<std::string, std::string>& values, const char* key, double fallback, double low,
                double high) const {
    const auto found = values.find(key);
    return found == values.end() ? fallback : parseNumber(found->second, low, high);
  }

  double timeOption(const std::map<std::string, std::string>& values, const char* key, double fallback) const {
    const auto found = values.find(key);
    return found == values.end() ? fallback : parseTime(found->second);
  }

  // Reads settings lines up to "end". A setting line that appears again overwrites the earlier
  // one, except osc, which appends another oscillator each time.
  void parsePatch(const std::vector<std::string>& header) {
    expectCount(header, 2);
    for (const Patch& existing : score->patches)
      if (existing.name == header[1]) fail("patch \"" + header[1] + "\" is defined twice");
    Patch patch;
    patch.name = header[1];
    while (true) {
      // Reaching the end of the text inside a patch reports the line count as the line.
      if (next >= lines.size()) throw ParseError(static_cast<int>(next), "patch \"" + patch.name + "\" has no end");
      const std::vector<std::string>& tokens = lines[next++];
      if (tokens.empty()) continue;
      const std::string& word = tokens[0];
      if (word == "end") break;
      if (word == "osc") {
        if (tokens.size() < 2) fail("osc needs a shape");
        static const std::map<std::string, Shape> shapes{{"sine", Shape::Sine},
                                                         {"triangle", Shape::Triangle},
                                                         {"saw", Shape::Saw},
                                                         {"square", Shape::Square},
                                                         {"noise", Shape::Noise}};
        const auto shape = shapes.find(tokens[1]);
        if (shape == shapes.end()) fail("unknown shape \"" + tokens[1] + "\"");
        auto values = keyValues(tokens, 2, {"ratio", "level", "detune", "fixed"});
        Oscillator oscillator;
        oscillator.shape = shape->second;
        oscillator.ratio = option(values, "ratio", 1.0, 0.01, 64);
        oscillator.level = option(values, "level", 1.0, 0, 10);
        oscillator.detuneCents = option(values, "detune", 0.0, -1200, 1200);
        oscillator.fixedHz = option(values, "fixed", 0.0, 0, 20000);
        patch.oscillators.push_back(oscillator);
      } else if (word == "fm") {
        auto values = keyValues(tokens, 1, {"ratio", "index", "decay", "floor"});
        patch.fmRatio = option(values, "ratio", 1.0, 0.01, 64);
        patch.fmIndex = option(values, "index", 1.0, 0, 50);
        patch.fmDecay = timeOption(values, "decay", 0.0);
        patch.fmFloor = option(values, "floor", 0.0, 0, 50);
      } else if (word == "pitch") {
        auto values = keyValues(tokens, 1, {"from", "decay"});
        patch.pitchFrom = option(values, "from", 0.0, -96, 96);
        patch.pitchDecay = timeOption(values, "decay", 0.05);
      } else if (word == "vibrato") {
        auto values = keyValues(tokens, 1, {"rate", "depth", "delay"});
        patch.vibratoRate = option(values, "rate", 5.0, 0, 50);
        patch.vibratoDepth = option(values, "depth", 10.0, 0, 1200);
        patch.vibratoDelay = timeOption(values, "delay", 0.0);
      } else if (word == "filter") {
        if (tokens.size() < 2) fail("filter needs a type");
        static const std::map<std::string, FilterType> types{
            {"lowpass", FilterType::Lowpass}, {"highpass", FilterType::Highpass}, {"bandpass", FilterType::Bandpass}};
        const auto type = types.find(tokens[1]);
        if (type == types.end()) fail("unknown filter \"" + tokens[1] + "\"");
        auto values = keyValues(tokens, 2, {"cutoff", "q", "env", "decay", "track"});
        patch.filter = type->second;
        patch.cutoff = option(values, "cutoff", 2000, 10, 20000);
        patch.resonance = option(values, "q", 0.707, 0.3, 20);
        patch.filterEnvelope = option(values, "env", 0.0, -10, 10);
        patch.filterDecay = timeOption(values, "decay", 0.2);
        patch.keyTrack = option(values, "track", 0.0, 0, 1);
      } else if (word == "amp") {
        auto values = keyValues(tokens, 1, {"attack", "decay", "sustain", "release"});
        // Each amp fallback is the patch's current value, so a later amp line changes only the
        // keys it names.
        patch.attack = timeOption(values, "attack", patch.attack);
        patch.decay = timeOption(values, "decay", patch.decay);
        patch.sustain = option(values, "sustain", patch.sustain, 0, 1);
        patch.release = timeOption(values, "release", patch.release);
      } else if (word == "gain") {
        patch.gain = number(tokens, 1, 0, 100);
      } else {
        fail("unknown patch setting \"" + word + "\"");
      }
    }
    // A patch with no oscillator is rejected, so every stored patch has at least one.
    if (patch.oscillators.empty()) throw ParseError(static_cast<int>(next), "patch \"" + patch.name + "\" has no osc");
    score->patches.push_back(std::move(patch));
  }

  // Events up to the matching "end", or one event when `single`.
  EventList parseEvents(bool single = false) {
    EventList events;
    // The header line was already consumed, so this is its 1-based number, reported if the block
    // never closes.
    const size_t opened = next;
    while (true) {
      if (next >= lines.size()) {
        // Single mode is entered only with a line pending, so the empty return here is a fallback.
        if (single) return events;
        throw ParseError(static_cast<int>(opened), "block has no end");
      }
      const std::vector<std::string>& tokens = lines[next++];
      if (tokens.empty()) continue;
      const std::string& word = tokens[0];
      if (word == "end") {
        // At top level, an "end" that closes no block is an error.
        if (single) fail("\"end\" without a block");
        return events;
      }
      Event event;
      // `next` was already advanced, so this is the event's 1-based line, kept for errors raised
      // during expansion.
      event.line = static_cast<int>(next);
      if (word == "note") {
        if (tokens.size() < 5) fail("note needs a time, a patch, a pitch and a duration");
        event.kind = Event::Kind::Note;
        event.time = time(tokens, 1);
        event.patch = tokens[2];
        std::string_view pitches = tokens[3];
        // Splits "C4+E4+G4" at each '+' and parses every piece; an empty piece such as one from a
        // trailing '+' fails as not a pitch.
        while (true) {
          const size_t plus = pitches.find('+');
          event.frequencies.push_back(parsePitch(pitches.substr(0, plus)));
          if (plus == std::string_view::npos) break;
          pitches.remove_prefix(plus + 1);
        }
        event.duration = time(tokens, 4);
        auto values = keyValues(tokens, 5, {"vel", "pan"});
        event.velocity = option(values, "vel", 1.0, 0, 4);
        event.pan = option(values, "pan", 0.0, -1, 1);
      } else if (word == "play") {
        if (tokens.size() < 3) fail("play needs a pattern and a time");
        event.kind = Event::Kind::Play;
        event.pattern = tokens[1];
        event.time = time(tokens, 2);
        auto values = keyValues(tokens, 3, {"transpose", "vel", "times", "every"});
        event.transpose = option(values, "transpose", 0.0, -48, 48);
        event.velocity = option(values, "vel", 1.0, 0, 4);
        // The double is truncated toward zero, so times=2.7 plays twice.
        event.times = static_cast<int>(option(values, "times", 1, 1, MaximumCount));
        event.every = timeOption(values, "every", 0.0);
      } else if (word == "repeat") {
        if (tokens.size() < 3) fail("repeat needs a count and a time");
        event.kind = Event::Kind::Repeat;
        event.times = static_cast<int>(number(tokens, 1, 1, MaximumCount));
        event.time = time(tokens, 2);
        auto values = keyValues(tokens, 3, {"every", "to", "vel"});
        if (!values.count("every")) fail("repeat needs every=");
        event.every = timeOption(values, "every", 0.0);
        // Without to=, the interval stays constant.
        event.everyEnd = timeOption(values, "to", event.every);
        event.velocity = 1.0;
        event.velocityEnd = 1.0;
        if (values.count("vel")) {
          // "vel=1:0.5" ramps from 1 to 0.5 across the repetitions; a single number keeps velocity
          // constant.
          const std::string& ramp = values["vel"];
          const size_t colon = ramp.find(':');
          event.velocity = parseNumber(std::string_view(ramp).substr(0, colon), 0, 4);
          event.velocityEnd =
              colon == std::string::npos ? event.velocity : parseNumber(std::string_view(ramp).substr(colon + 1), 0, 4);
        }
        // Repeat bodies are parsed inline, unlike play, which refers to a named pattern.
        event.children = parseEvents();
      } else {
        fail("unknown word \"" + word + "\"");
      }
      events.push_back(std::move(event));
      if (single) return events;
    }
  }

  // Linear search by name at expansion time, so every patch in the file is already known; an
  // unknown name is reported at the note's line.
  int patchIndex(const Event& event) const {
    for (size_t i = 0; i < score->patches.size(); ++i)
      if (score->patches[i].name == event.patch) return static_cast<int>(i);
    throw ParseError(event.line, "unknown patch \"" + event.patch + "\"");
  }

  // Expands recursively. Offsets add, transposes add in semitones and velocities multiply down the
  // nesting; `section` is passed down unchanged.
  void expand(const EventList& events, double offset, double transpose, double velocity, int section, int depth) {
    // Depth counts play and repeat nesting, which bounds recursion even when a pattern plays
    // itself.
    if (depth > MaximumDepth) throw ParseError(events.empty() ? 0 : events[0].line, "patterns nest too deeply");
    for (const Event& event : events) {
      // Nested repeats of nothing would otherwise spin without adding notes.
      if (++work > MaximumWork) throw ParseError(event.line, "the score expands to too many events");
      const double start = offset + event.time;
      switch (event.kind) {
        case Event::Kind::Note:
          for (double frequency : event.frequencies) {
            if (score->notes.size() >= MaximumNotes) throw ParseError(event.line, "too many notes");
            NoteEvent note;
            note.start = start;
            note.duration = event.duration;
            note.patch = patchIndex(event);
            // Transpose is in semitones. Example: +12 doubles the frequency and -7 multiplies it
            // by 2^(-7/12) ≈ 0.667.
            note.frequency = frequency * std::pow(2.0, transpose / 12.0);
            note.velocity = event.velocity * velocity;
            note.pan = event.pan;
            note.section = section;
            score->notes.push_back(note);
          }
          break;
        case Event::Kind::Play: {
          const auto pattern = patterns.find(event.pattern);
          if (pattern == patterns.end()) throw ParseError(event.line, "unknown pattern \"" + event.pattern + "\"");
          for (int i = 0; i < event.times; ++i) {
            // Counted per iteration too, so a pattern with no events, played many times, still
            // uses up the work budget.
            if (++work > MaximumWork) throw ParseError(event.line, "the score expands to too many events");
            expand(pattern->second, start + i * event.every, transpose + event.transpose, velocity * event.velocity,
                   section, depth + 1);
          }
          break;
        }
        case Event::Kind::Repeat: {
          // The interval glides geometrically, so an accelerating ratchet
          // sounds even.
          double at = start;
          // The ratio is chosen so that the interval after the second-to-last repetition reaches
          // everyEnd. Example: 5 repetitions, every=0.2 s, to=0.1 s gives ratio 0.5^(1/4) ≈ 0.841,
          // so onsets are about 0.2, 0.168, 0.141 and 0.119 s apart. If either interval is zero,
          // the ratio stays 1.
          const double ratio =
              event.times > 1 && event.every > 0 && event.everyEnd > 0
                  ? std::pow(event.everyEnd / event.every, 1.0 / (event.times - 1))
                  : 1.0;
          double interval = event.every;
          for (int i = 0; i < event.times; ++i) {
            if (++work > MaximumWork) throw ParseError(event.line, "the score expands to too many events");
            // Example: 5 repetitions with vel=1:0.5 scale the children by 1, 0.875, 0.75, 0.625
            // and 0.5.
            const double fraction = event.times > 1 ? static_cast<double>(i) / (event.times - 1) : 0.0;
            const double scale = event.velocity + (event.velocityEnd - event.velocity) * fraction;
            expand(event.children, at, transpose, velocity * scale, section, depth + 1);
            at += interval;
            interval *= ratio;
          }
          break;
        }
      }
    }
  }

  // The Score being filled, with lifetime owned by the caller.
  Score* score;
  std::vector<std::vector<std::string>> lines;
  size_t next = 0;
  // Named patterns, each a list of events expanded afresh at every play.
  std::map<std::string, EventList> patterns;
  // Running count shared by all expand calls, checked against MaximumWork.
  size_t work = 0;
  // Index into score->sections paired with that section's events, kept until expansion.
  std::vector<std::pair<int, EventList>> sections;
};

}  // namespace

// Returns true on success. On failure it writes "line N: message" into `error` when that is
// non-null; whatever was parsed before the error remains in *score.
bool parseScore(std::string_view text, Score* score, std::string* error) {
  *score = Score();
  try {
    Parser parser(text, score);
    parser.run();
    return true;
  } catch (const ParseError& fault) {
    if (error) *error = "line " + std::to_string(fault.line) + ": " + fault.what;
    return false;
  }
}

}  // namespace music
