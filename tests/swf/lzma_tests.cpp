// The LZMA decoder against streams written by Debian's liblzma.
#include "swf/lzma.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <random>

#include "swf/error.h"
#include "swf/tags.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps the five property bytes apart from the stream because swf::lzmaDecode takes them as two
// separate arguments.
struct Encoded {
  Bytes properties;  // the five bytes
  Bytes stream;
};

// A raw LZMA stream from liblzma; endMarker selects whether the stream closes with one.
Encoded encode(const Bytes& input, std::uint32_t preset, unsigned lc, unsigned lp, unsigned pb, bool endMarker) {
  // lzma_lzma_preset returns true on failure, hence EXPECT_FALSE. It fills in every option, so the
  // lc, lp and pb overrides have to come after it.
  lzma_options_lzma options{};
  EXPECT_FALSE(lzma_lzma_preset(&options, preset));
  options.lc = lc;
  options.lp = lp;
  options.pb = pb;
  options.ext_flags = 0;  // LZMA1EXT without the end marker flag writes none
  lzma_filter filters[2] = {{endMarker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                            {LZMA_VLI_UNKNOWN, nullptr}};
  Encoded result;
  result.properties.resize(5);
  // The property bytes have the same layout with or without an end marker, so the plain LZMA1
  // filter encodes them in both cases. The first byte is (pb * 5 + lp) * 9 + lc: for 3/0/2 that is
  // 93. The other four hold the dictionary size.
  lzma_filter lzma1 = {LZMA_FILTER_LZMA1, &options};
  EXPECT_EQ(lzma_properties_encode(&lzma1, result.properties.data()), LZMA_OK);

  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_raw_encoder(&strm, filters), LZMA_OK);
  // One lzma_code call must finish the job, so the buffer leaves room for data that doesn't
  // compress: 70000 random bytes get 70000 + 35000 + 1024. The constant also gives empty input
  // room for its stream. If space ran out, the call would not return LZMA_STREAM_END.
  result.stream.resize(input.size() + input.size() / 2 + 1024);
  strm.next_in = input.data();
  strm.avail_in = input.size();
  strm.next_out = result.stream.data();
  strm.avail_out = result.stream.size();
  lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
  EXPECT_EQ(ret, LZMA_STREAM_END);
  // Trims the spare room, so that sizes taken from the end of the stream, as the truncation tests
  // do, count real bytes.
  result.stream.resize(strm.total_out);
  lzma_end(&strm);
  return result;
}

// The .lzma ("alone") form as xz writes it: 5 property bytes, an 8-byte size, the stream.
Encoded encodeAlone(const Bytes& input) {
  // lzma_alone_encoder writes an unknown size into the header and closes the stream with an end
  // marker, so the result can be decoded without being told a length.
  lzma_options_lzma options{};
  EXPECT_FALSE(lzma_lzma_preset(&options, 6));
  lzma_stream strm = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&strm, &options), LZMA_OK);
  Bytes out(input.size() + input.size() / 2 + 1024);
  strm.next_in = input.data();
  strm.avail_in = input.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  EXPECT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
  out.resize(strm.total_out);
  lzma_end(&strm);
  // The stream starts at 5 + 8 = 13. The size field is dropped, since the decoder gets its size as
  // an argument.
  return {Bytes(out.begin(), out.begin() + 5), Bytes(out.begin() + 13, out.end())};
}

// Keeps the low 8 bits of each draw. A fixed seed gives the same bytes on every run, so a failure
// can be repeated.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// Both inner loops test the size again, so a word or a run of zeros is cut off where needed and
// the result has exactly n bytes.
Bytes repetitive(std::size_t n) {
  Bytes out;
  const char* words[] = {"shape ", "sprite ", "frame ", "gradient ", "x", "morph\n"};
  std::mt19937 rng(7);
  while (out.size() < n) {
    const char* w = words[rng() % 6];
    while (*w && out.size() < n) out.push_back(static_cast<std::uint8_t>(*w++));
    // About one word in five is followed by up to 40 zeros, which gives the encoder runs of a
    // single byte as well as repeated words.
    if (rng() % 5 == 0)
      for (int i = 0; i < 40 && out.size() < n; ++i) out.push_back(0);
  }
  return out;
}

// Text-like data with random bytes mixed in, so literals, matches and repeats all occur.
Bytes mixed(std::size_t n) {
  Bytes text = repetitive(n);
  std::mt19937 rng(3);
  // Steps of 1 to 50 replace about one byte in 25, starting with the first. The matches in between
  // stay long enough to be worth encoding.
  for (std::size_t i = 0; i < text.size(); i += 1 + rng() % 50) text[i] = static_cast<std::uint8_t>(rng());
  return text;
}

// 16 MiB, far above the largest input here (300000 bytes), so tests that pass it never fail
// because of the limit.
constexpr std::size_t kLimit = 16u << 20;

}  // namespace

TEST(Lzma, DecodesWhatLiblzmaWrites) {
  struct Case {
    const char* name;
    Bytes input;
  };
  const Case inputs[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"random", randomBytes(70000, 1)},
      {"repetitive", repetitive(300000)},
      {"mixed", mixed(120000)},
      {"zeros", Bytes(200000, 0)},
  };
  struct Settings {
    std::uint32_t preset;
    unsigned lc, lp, pb;
  };
  // Each row is preset, lc, lp, pb. liblzma accepts lc + lp only up to 4, which {9, 1, 3, 4} and
  // {3, 4, 0, 1} reach exactly; a row beyond that would fail in the encoder, not the decoder.
  const Settings settings[] = {{6, 3, 0, 2}, {1, 3, 0, 2}, {6, 0, 2, 0}, {9, 1, 3, 4}, {3, 4, 0, 1}};
  for (const auto& c : inputs) {
    for (const auto& s : settings) {
      for (bool marker : {true, false}) {
        SCOPED_TRACE(std::string(c.name) + " preset " + std::to_string(s.preset) + " lc/lp/pb " +
                     std::to_string(s.lc) + std::to_string(s.lp) + std::to_string(s.pb) +
                     (marker ? " with end marker" : " without end marker"));
        Encoded e = encode(c.input, s.preset, s.lc, s.lp, s.pb, marker);
        EXPECT_EQ(swf::lzmaDecode(e.properties, e.stream, c.input.size(), kLimit), c.input);
        // Without a marker the declared size is the only sign of where the data stops, so wrong or
        // absent sizes are tried only on streams that have one. For the 70000 random bytes,
        // declaring 35000 still has to return all 70000.
        if (marker && !c.input.empty()) {
          // The end marker decides, whatever size is declared.
          EXPECT_EQ(swf::lzmaDecode(e.properties, e.stream, std::nullopt, kLimit), c.input);
          EXPECT_EQ(swf::lzmaDecode(e.properties, e.stream, c.input.size() + 1000, kLimit), c.input);
          EXPECT_EQ(swf::lzmaDecode(e.properties, e.stream, c.input.size() / 2, kLimit), c.input);
        }
      }
    }
  }
  Bytes text = mixed(50000);
  // The size field was thrown away and none is passed, so the end marker alone stops the decoder
  // here.
  Encoded alone = encodeAlone(text);
  EXPECT_EQ(swf::lzmaDecode(alone.properties, alone.stream, std::nullopt, kLimit), text);
}

TEST(Lzma, TruncatedStreams) {
  Bytes input = mixed(60000);
  for (bool marker : {true, false}) {
    Encoded e = encode(input, 6, 3, 0, 2, marker);
    // The range coder reads five bytes before the first symbol: 0 and 3 stop inside them, 5 just
    // after them. The last two lengths stop in the middle of the data and just before its end.
    for (std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{5}, e.stream.size() / 3, e.stream.size() - 8}) {
      SCOPED_TRACE(std::to_string(keep) + (marker ? " bytes kept, end marker" : " bytes kept"));
      Bytes cut(e.stream.begin(), e.stream.begin() + static_cast<std::ptrdiff_t>(keep));
      // With a size to reach, data that ends early is an error.
      try {
        swf::lzmaDecode(e.properties, cut, input.size(), kLimit);
        ADD_FAILURE() << "no error";
      } catch (const swf::ReadError& error) {
        EXPECT_NE(std::string(error.what()).find("LZMA"), std::string::npos) << error.what();
      }
      // Without one, what could be decoded is a true beginning of the data.
      if (keep > 5) {
        Bytes part = swf::lzmaDecode(e.properties, cut, std::nullopt, kLimit);
        // This has to stop the test on failure: std::equal below would otherwise read past the end
        // of input.
        ASSERT_LE(part.size(), input.size());
        EXPECT_GT(part.size(), 0u);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), input.begin()));
      }
    }
  }
}

TEST(Lzma, DamagedStreamsFailCleanly) {
  Bytes input = mixed(40000);
  Encoded e = encode(input, 6, 3, 0, 2, true);
  struct Case {
    const char* name;
    Bytes properties, stream;
    std::string message;
  };
  // The first byte of a range coder stream is always 0, so a 1 there can be recognised as damage
  // before any symbol is decoded.
  Bytes badFirst = e.stream;
  badFirst[0] = 1;
  // The largest valid first property byte is (4 * 5 + 4) * 9 + 8 = 224, so 225 is the first one
  // out of range. The empty stream must fail although no size is declared, unlike a stream cut
  // after its fifth byte, which gives partial output.
  const Case cases[] = {
      {"properties out of range", {225, 0, 0, 1, 0}, e.stream, "properties"},
      {"four property bytes", Bytes(e.properties.begin(), e.properties.begin() + 4), e.stream, "properties"},
      {"first range coder byte", e.properties, badFirst, "corrupt"},
      {"empty stream", e.properties, {}, "ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      swf::lzmaDecode(c.properties, c.stream, std::nullopt, kLimit);
      ADD_FAILURE() << "no error";
    } catch (const swf::ReadError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }

  // Bytes flipped anywhere but in the range coder's final flush (whose low bits
  // the decoder never needs): the decoder reports the damage, or its output
  // differs and stays within the limit.
  std::mt19937 rng(11);
  int noticed = 0, trials = 300;
  for (int t = 0; t < trials; ++t) {
    Bytes damaged = e.stream;
    // Picks an index from 1 to size - 8. Byte 0 has its own case above, and the last seven bytes
    // are left alone.
    std::size_t at = 1 + rng() % (damaged.size() - 8);
    // The mask runs from 1 to 255 and is never 0, so the chosen byte really changes.
    damaged[at] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    try {
      // The limit is 2.5 times the input, because damage can destroy the end marker and let
      // decoding run on. Hitting the limit throws a ReadError, which counts as noticed.
      Bytes out = swf::lzmaDecode(e.properties, damaged, input.size(), 100000);
      EXPECT_LE(out.size(), 100000u);
      if (out != input) ++noticed;  // wrong bytes are not an error the decoder can see
    } catch (const swf::ReadError&) {
      ++noticed;
    }
  }
  EXPECT_EQ(noticed, trials);
}

// A megabyte of zeros packs into less than 1000 bytes, so a tiny stream can ask for a huge output.
// The limit of 5000 must stop it both with no size and with the true size declared. Declaring
// exactly 5000 succeeds, as output ends before the limit is passed.
TEST(Lzma, OutputLimit) {
  Bytes zeros(1u << 20, 0);
  Encoded e = encode(zeros, 6, 3, 0, 2, true);
  ASSERT_LT(e.stream.size(), 1000u);
  for (std::optional<std::size_t> expected : {std::optional<std::size_t>{}, std::optional<std::size_t>{zeros.size()}}) {
    try {
      swf::lzmaDecode(e.properties, e.stream, expected, 5000);
      ADD_FAILURE() << "no error";
    } catch (const swf::ReadError& error) {
      EXPECT_NE(std::string(error.what()).find("limit"), std::string::npos) << error.what();
    }
  }
  // A declared size within the limit cuts the output there.
  EXPECT_EQ(swf::lzmaDecode(e.properties, e.stream, 5000, 5000), Bytes(5000, 0));
}

// A whole movie stored as ZWS reads as the same movie stored plainly, whatever its
// header says about the uncompressed length.
TEST(Lzma, ZwsMovies) {
  // 22 bytes: a frame rectangle with 15-bit fields (9 bytes), the frame rate 24.0, a frame count
  // of 1, then SetBackgroundColor, ShowFrame and End. 0x43 0x02 is 0x0243 = 9 * 64 + 3, so tag 9
  // with 3 bytes.
  Bytes body = {0x78, 0x00, 0x05, 0x5F, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x18, 0x01, 0x00,
                0x43, 0x02, 0x33, 0x66, 0x99, 0x40, 0x00, 0x00, 0x00};
  // Lays out signature and version, the declared length at offset 4, the compressed length at 8,
  // the properties at 12 and the stream at 17. Both lengths are little-endian, and packedDelta
  // falsifies the second.
  auto movie = [&](std::uint32_t declared, bool marker, std::uint32_t packedDelta) {
    Encoded e = encode(body, 6, 3, 0, 2, marker);
    Bytes file = {'Z', 'W', 'S', 13};
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(declared >> (8 * i)));
    std::uint32_t packed = static_cast<std::uint32_t>(e.stream.size()) + packedDelta;
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(packed >> (8 * i)));
    file.insert(file.end(), e.properties.begin(), e.properties.end());
    file.insert(file.end(), e.stream.begin(), e.stream.end());
    return file;
  };
  // The declared length covers the 8 header bytes as well as the unpacked body: 8 + 22 = 30.
  const std::uint32_t right = 8 + static_cast<std::uint32_t>(body.size());
  struct Case {
    const char* name;
    std::uint32_t declared;
    bool marker;
    std::uint32_t packedDelta;
  };
  // The lengths that are wrong here all come with an end marker, which is what lets the movie read
  // anyway. A declared length of 1 is even shorter than the 8 header bytes it should include.
  const Case cases[] = {
      {"right length, end marker", right, true, 0},
      {"right length, no end marker", right, false, 0},
      {"length too large", 0xFFFFFFFFu, true, 0},
      {"length too small", 1, true, 0},
      {"length a little too large", right + 100, true, 0},
      {"compressed length past the file", right, true, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    swf::Movie m = swf::readMovie(movie(c.declared, c.marker, c.packedDelta));
    EXPECT_EQ(m.header.compression, swf::Compression::Lzma);
    EXPECT_TRUE(m.header.compressed);
    EXPECT_EQ(m.header.version, 13);
    EXPECT_EQ(m.header.frameSize, (swf::Rect{0, 11000, 0, 8000}));
    ASSERT_EQ(m.tags.size(), 3u);
    EXPECT_EQ(std::get<swf::SetBackgroundColor>(m.tags[0].body).color, (swf::Rgba{0x33, 0x66, 0x99, 255}));
    EXPECT_EQ(m.tags[2].code, swf::tag_code::End);
  }
  // Without an end marker a length larger than the data is an error, as is a cut stream.
  EXPECT_THROW(swf::readMovie(movie(right + 100, false, 0)), swf::ReadError);
  Bytes cut = movie(right, true, 0);
  // Takes off the end of the stream while the declared length stays right, so the body cannot be
  // completed.
  cut.resize(cut.size() - 6);
  EXPECT_THROW(swf::readMovie(cut), swf::ReadError);
  Bytes headerOnly = movie(right, true, 0);
  // 14 bytes stop after two of the five property bytes, before any stream.
  headerOnly.resize(14);
  EXPECT_THROW(swf::readMovie(headerOnly), swf::ReadError);
}
