/*
 * Parses a font definition text into a list of FontDefinition values, reporting the first problem
 * as "file:line: reason". parseDefinitions reads line by line, skips blank and '#' lines, and
 * splits the rest with tokenize. A "font" line closes the open block and starts a new one. Closing
 * checks that the block is complete before it is appended. Every other line goes to applySetting,
 * which checks one setting and writes it into the open font. Because "like" copies only fonts
 * already appended, a font can build only on blocks defined above it.
 */
#include "tools/fontstrip/FontDefinition.h"

#include <charconv>
#include <sstream>

#include "platform/unicode.h"

namespace fontstrip {

namespace {

// Splits a line into words; a word in double quotes keeps its spaces.
bool tokenize(const std::string& line, std::vector<std::string>* words, std::string* error) {
  words->clear();
  size_t index = 0;
  while (index < line.size()) {
    if (line[index] == ' ' || line[index] == '\t' || line[index] == '\r') {
      ++index;
      continue;
    }
    // A quoted word ends at the next quote and has no escapes, so it can never hold '"'; an empty
    // pair "" gives an empty word.
    if (line[index] == '"') {
      const size_t end = line.find('"', index + 1);
      if (end == std::string::npos) {
        *error = "unterminated quoted text";
        return false;
      }
      words->push_back(line.substr(index + 1, end - index - 1));
      index = end + 1;
      continue;
    }
    // An unquoted word runs to the next whitespace, so a quote inside it stays literal: ab"c is
    // one word.
    size_t end = index;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
    words->push_back(line.substr(index, end - index));
    index = end;
  }
  return true;
}

bool parseInteger(const std::string& word, int minimum, int maximum, int* out) {
  int value = 0;
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  // The end-pointer check rejects trailing text, so "12px" fails rather than reading as 12.
  if (result.ec != std::errc() || result.ptr != word.data() + word.size()) return false;
  if (value < minimum || value > maximum) return false;
  *out = value;
  return true;
}

bool parseColorRef(const std::string& word, uint32_t* out) {
  // The length limits allow 1 to 8 hex digits after "0x". Values with a nonzero top byte, such as
  // 0x01000000, are then refused.
  if (word.size() < 3 || word.size() > 10 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) {
    return false;
  }
  uint32_t value = 0;
  const auto result = std::from_chars(word.data() + 2, word.data() + word.size(), value, 16);
  if (result.ec != std::errc() || result.ptr != word.data() + word.size()) return false;
  if (value > 0xFFFFFF) return false;
  *out = value;
  return true;
}

bool parseRgb(const std::string& word, Rgb* out) {
  if (word.size() != 7 || word[0] != '#') return false;
  uint32_t value = 0;
  const auto result = std::from_chars(word.data() + 1, word.data() + 7, value, 16);
  // Exactly six hex digits are required; for example #FF8000 gives red 255, green 128 and blue 0.
  if (result.ec != std::errc() || result.ptr != word.data() + 7) return false;
  out->red = static_cast<uint8_t>(value >> 16);
  out->green = static_cast<uint8_t>(value >> 8);
  out->blue = static_cast<uint8_t>(value);
  return true;
}

bool parseFraction(const std::string& word, double* out) {
  std::istringstream stream(word);
  double value = 0;
  // The eof check requires the whole word to be the number, so "0.5x" fails.
  if (!(stream >> value) || !stream.eof() || value < 0.0 || value > 1.0) return false;
  *out = value;
  return true;
}

// Applies one setting line to `font`; returns an error text or "".
std::string applySetting(const std::vector<std::string>& words, const std::vector<FontDefinition>& earlier,
                         FontDefinition* font) {
  const std::string& key = words[0];
  // count leaves out the setting name itself, so "offset 1 2" has a count of 2.
  const size_t count = words.size() - 1;
  auto need = [&](size_t minimum, size_t maximum) { return count >= minimum && count <= maximum; };
  if (key == "like") {
    if (!need(1, 1)) return "like needs one font name";
    // Only completed fonts are searched. The copy replaces every field but the name, so settings
    // placed above "like" in the same block are lost.
    for (const FontDefinition& other : earlier) {
      if (other.name == words[1]) {
        const std::string name = font->name;
        *font = other;
        font->name = name;
        return "";
      }
    }
    return "like names an unknown font '" + words[1] + "'";
  }
  if (key == "face") {
    if (!need(1, 1)) return "face needs one fontconfig pattern";
    font->face = words[1];
    return "";
  }
  if (key == "height") {
    // The minimum of 3 keeps a set height away from 0, which checkComplete treats as unset.
    return need(1, 1) && parseInteger(words[1], 3, 256, &font->height) ? "" : "height must be 3 to 256";
  }
  if (key == "size") {
    return need(1, 1) && parseInteger(words[1], 0, 256, &font->pixelSize) ? "" : "size must be 0 to 256";
  }
  if (key == "alphabet") {
    if (!need(1, 1)) return "alphabet needs one quoted text";
    if (!plat::decodeUtf8(words[1], &font->alphabet) || font->alphabet.empty()) {
      return "alphabet is empty or not UTF-8";
    }
    return "";
  }
  if (key == "separator") {
    return need(1, 1) && parseColorRef(words[1], &font->separator) ? "" : "separator must be a COLORREF 0x00BBGGRR";
  }
  if (key == "key") {
    return need(1, 1) && parseColorRef(words[1], &font->colorKey) ? "" : "key must be a COLORREF 0x00BBGGRR";
  }
  if (key == "fill") {
    if (!need(1, 3)) return "fill needs 1 to 3 colours";
    // Each fill line replaces the whole colour list instead of adding to it.
    font->fill.clear();
    for (size_t i = 1; i < words.size(); ++i) {
      Rgb colour;
      if (!parseRgb(words[i], &colour)) return "fill colours are #RRGGBB";
      font->fill.push_back(colour);
    }
    return "";
  }
  if (key == "embolden") {
    // With any count other than one the stream is empty, so extraction fails and the range error
    // is returned.
    std::istringstream stream(count == 1 ? words[1] : std::string());
    double pixels = 0;
    if (!(stream >> pixels) || !stream.eof() || pixels < 0.0 || pixels > 2.0) return "embolden must be 0 to 2 pixels";
    font->embolden = pixels;
    return "";
  }
  if (key == "outline") {
    if (!need(1, 2)) return "outline needs a radius and a colour";
    if (!parseInteger(words[1], 0, 4, &font->outline)) return "outline radius must be 0 to 4";
    // A colour may follow radius 0 too; only a nonzero radius without a colour is refused.
    if (count == 2 && !parseRgb(words[2], &font->outlineColour)) return "outline colour is #RRGGBB";
    if (count == 1 && font->outline != 0) return "outline needs a colour";
    return "";
  }
  if (key == "shadow") {
    // "none" clears every layer; any other shadow line appends one, so repeated shadow lines
    // stack.
    if (words.size() == 2 && words[1] == "none") {
      font->shadows.clear();
      return "";
    }
    if (!need(3, 4)) return "shadow needs dx dy #RRGGBB [opacity], or none";
    ShadowLayer layer;
    if (!parseInteger(words[1], -4, 4, &layer.dx) || !parseInteger(words[2], -4, 4, &layer.dy)) {
      return "shadow offsets must be -4 to 4";
    }
    if (!parseRgb(words[3], &layer.colour)) return "shadow colour is #RRGGBB";
    if (count == 4 && !parseFraction(words[4], &layer.opacity)) return "shadow opacity must be 0 to 1";
    font->shadows.push_back(layer);
    return "";
  }
  if (key == "matte") {
    if (!need(1, 1) || !parseRgb(words[1], &font->matte)) return "matte is #RRGGBB";
    // matteSet records that a matte was given, since matte itself has no unset value.
    font->matteSet = true;
    return "";
  }
  if (key == "offset") {
    return need(2, 2) && parseInteger(words[1], -4, 4, &font->offsetX) && parseInteger(words[2], -4, 4, &font->offsetY)
               ? ""
               : "offset needs dx dy from -4 to 4";
  }
  if (key == "spacing") {
    return need(1, 1) && parseInteger(words[1], 0, 16, &font->spacing) ? "" : "spacing must be 0 to 16";
  }
  if (key == "tabular-digits") {
    if (!need(1, 1) || (words[1] != "yes" && words[1] != "no")) return "tabular-digits is yes or no";
    font->tabularDigits = words[1] == "yes";
    return "";
  }
  if (key == "threshold") {
    return need(1, 1) && parseFraction(words[1], &font->threshold) ? "" : "threshold must be 0 to 1";
  }
  return "unknown setting '" + key + "'";
}

std::string checkComplete(const FontDefinition& font) {
  if (font.face.empty()) return "has no face";
  if (font.height == 0) return "has no height";
  if (font.alphabet.empty()) return "has no alphabet";
  if (font.fill.empty()) return "has no fill";
  // Only the low 24 bits of the two colours are compared.
  if ((font.separator & 0xFFFFFF) == (font.colorKey & 0xFFFFFF)) return "has the same separator and key colour";
  return "";
}

}  // namespace

bool parseDefinitions(const std::string& text, const std::string& fileName, std::vector<FontDefinition>* fonts,
                      std::string* error) {
  fonts->clear();
  std::istringstream stream(text);
  std::string line;
  int lineNumber = 0;
  bool open = false;
  FontDefinition current;
  int currentLine = 0;
  // fail stores the located message and returns false, so each caller can return its result
  // directly.
  auto fail = [&](int where, const std::string& reason) {
    *error = fileName + ":" + std::to_string(where) + ": " + reason;
    return false;
  };
  auto close = [&]() {
    // With no open block there is nothing to check. This is the case for the first "font" line and
    // for the end of a text that has no blocks.
    if (!open) return true;
    const std::string problem = checkComplete(current);
    if (!problem.empty()) return fail(currentLine, "font " + current.name + " " + problem);
    fonts->push_back(current);
    open = false;
    return true;
  };
  std::vector<std::string> words;
  while (std::getline(stream, line)) {
    ++lineNumber;
    const size_t first = line.find_first_not_of(" \t\r");
    // Blank and comment lines are skipped before tokenizing, so every line that reaches tokenize
    // yields at least one word and words[0] is safe.
    if (first == std::string::npos || line[first] == '#') continue;
    std::string problem;
    if (!tokenize(line, &words, &problem)) return fail(lineNumber, problem);
    if (words[0] == "font") {
      if (!close()) return false;
      if (words.size() != 2) return fail(lineNumber, "font needs one name");
      // The previous block has just been closed and appended, so a duplicate of it is caught here
      // as well.
      for (const FontDefinition& other : *fonts) {
        if (other.name == words[1]) return fail(lineNumber, "font " + words[1] + " is defined twice");
      }
      current = FontDefinition();
      current.name = words[1];
      currentLine = lineNumber;
      open = true;
      continue;
    }
    if (!open) return fail(lineNumber, "setting outside a font block");
    // The open font is not yet in *fonts, so "like" can never name the font being defined.
    problem = applySetting(words, *fonts, &current);
    if (!problem.empty()) return fail(lineNumber, problem);
  }
  // The end of the text closes the last block, which still needs the completeness check.
  if (!close()) return false;
  if (fonts->empty()) return fail(lineNumber, "no fonts defined");
  return true;
}

}  // namespace fontstrip
