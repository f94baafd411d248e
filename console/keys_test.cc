/*
 * Feeds byte strings to KeyDecoder and compares the keys that come out, in order, with the
 * expected ones. The table cases run through decode(), which plays the reader's part: it feeds a
 * burst, then calls pause(), which settles a lone Esc or a half-read key. Two further tests drive
 * the decoder directly, one without any pause and one for reset().
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace iso2tlv {
namespace {

Key character(unsigned char byte) { return Key{KeyKind::character, byte}; }
Key key(KeyKind kind) { return Key{kind, 0}; }
// Must stay above kCases, which copies these keys: objects in one file are initialized in the
// order of their definition.
const Key backspace = key(KeyKind::backspace);
const Key left = key(KeyKind::left);
const Key escape = key(KeyKind::escape);
const Key enter = key(KeyKind::enter);
const Key ignored = key(KeyKind::ignored);

// Turns keys into text so that a mismatch prints both whole lists; the second number is the
// character's code, 97 for 'a', and 0 for the other expected keys.
std::string describe(const std::vector<Key>& keys) {
  std::string out;
  for (const Key& k : keys) {
    out += "(" + std::to_string(static_cast<int>(k.kind)) + "," + std::to_string(k.byte) + ")";
  }
  return out;
}

// Each burst is what one read brings; a pause (the short wait running out)
// follows every burst.
std::vector<Key> decode(const std::vector<std::string>& bursts) {
  // One decoder serves all bursts, so state left over from one would spoil the next.
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const std::string& burst : bursts) {
    for (char c : burst) {
      if (const auto k = decoder.feed(static_cast<unsigned char>(c))) keys.push_back(*k);
    }
    // Called even when no key is half read, since it also forgets a CR: "\r" and "\n" in separate
    // bursts give two Enters, in one burst only one.
    if (const auto k = decoder.pause()) keys.push_back(*k);
    EXPECT_FALSE(decoder.pending());
  }
  return keys;
}

struct KeyCase {
  const char* name;
  std::vector<std::string> bursts;
  std::vector<Key> keys;
};

// A failing case is named by its name, not dumped as bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyDecoderTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, DecodesBytesIntoKeys) {
  const KeyCase& c = GetParam();
  const std::vector<Key> got = decode(c.bursts);
  EXPECT_EQ(describe(got), describe(c.keys));
}

// Some literals are split, as in "\xd0\xaf" "b", because a hex escape would swallow a following
// letter from a to f. A sequence cut by a byte that cannot belong to it yields no key of its own,
// whereas one cut by a pause yields an ignored key.
const KeyCase kCases[] = {
    {"printable", {"a1 ~"}, {character('a'), character('1'), character(' '), character('~')}},
    {"backspaceAsDelAndBs", {"\x7f\x08"}, {backspace, backspace}},
    {"enterAsCrOrLf", {"\r", "\n"}, {enter, enter}},
    // A terminal that sends CR LF for Return, or pasted lines.
    {"crLfTogetherIsOneEnter", {"\r\na\r\n\r\n"}, {enter, character('a'), enter, enter}},
    {"lfCrIsTwoEnters", {"\n\r", "\r\r"}, {enter, enter, enter, enter}},
    {"leftAsCsi", {"\x1b[D"}, {left}},
    {"leftAsSs3", {"\x1bOD"}, {left}},
    {"leftWithParameterOne", {"\x1b[1D"}, {left}},
    {"ctrlLeftIsNotLeft", {"\x1b[1;5D"}, {ignored}},
    {"loneEsc", {"\x1b"}, {escape}},
    {"escThenTypedLater", {"\x1b", "x"}, {escape, character('x')}},
    {"escTwiceQuickly", {"\x1b\x1b"}, {escape, escape}},
    {"escThenLeft", {"\x1b\x1b[D"}, {escape, left}},
    {"otherArrows", {"\x1b[A\x1b[B\x1b[C\x1bOA"}, {ignored, ignored, ignored, ignored}},
    {"editingKeys", {"\x1b[H\x1b[F\x1b[2~\x1b[3~"}, {ignored, ignored, ignored, ignored}},
    {"functionKeys", {"\x1bOP\x1b[15~\x1b[24;2~\x1b[[A"}, {ignored, ignored, ignored, ignored}},
    {"altLetter", {"\x1bxa"}, {ignored, character('a')}},
    {"sequenceSplitOverReads", {"\x1b[", "D"}, {ignored, character('D')}},
    {"sequenceCutByControlByte", {"\x1b[1\rz"}, {enter, character('z')}},
    {"sequenceCutByEsc", {"\x1b[1\x1b[D"}, {left}},
    {"cyrillicLetterWhole", {"\xd0\xaf" "b"}, {ignored, character('b')}},
    {"threeByteCharacter", {"\xe2\x96\x93" "c"}, {ignored, character('c')}},
    {"fourByteCharacter", {"\xf0\x9f\x98\x80" "d"}, {ignored, character('d')}},
    {"brokenCharacter", {"\xd0z"}, {character('z')}},
    {"cutCharacterAtPause", {"\xe2\x96", "e"}, {ignored, character('e')}},
    {"strayBytes", {"\x80\xff"}, {ignored, ignored}},
    {"otherControlBytes", {"\t\x01\x03"}, {ignored, ignored, ignored}},
    {"altCyrillic", {"\x1b\xd0\xaf" "f"}, {ignored, character('f')}},
};

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoderTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                           // googletest needs these names unique and made of letters, digits or
                           // underscores.
                           return std::string(info.param.name);
                         });

// A key read across many short reads, one byte each, as a slow line sends
// it: nothing is lost or doubled while the decoder waits for the rest.
TEST(KeyDecoderSingleTest, FeedsOneByteAtATime) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char c : std::string("\x1b[Dab\x1bOD\xd0\xafq")) {
    if (const auto k = decoder.feed(static_cast<unsigned char>(c))) keys.push_back(*k);
  }
  EXPECT_EQ(describe(keys),
            describe({left, character('a'), character('b'), left, ignored, character('q')}));
  // Holds without a pause() because the last byte, 'q', is a whole key.
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoderSingleTest, ResetDropsAHalfReadKey) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.feed(0x1b).has_value());
  EXPECT_TRUE(decoder.pending());
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  // Had the ESC survived the reset, this would return the Esc key.
  EXPECT_FALSE(decoder.pause().has_value());
  // After a surviving ESC this byte would open a sequence and return nothing.
  const auto k = decoder.feed('[');
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(describe({*k}), describe({character('[')}));
}

}  // namespace
}  // namespace iso2tlv
