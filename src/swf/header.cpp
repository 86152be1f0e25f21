#include "swf/header.h"

#include <zlib.h>

#include <string>

#include "swf/bit_reader.h"
#include "swf/error.h"
#include "swf/lzma.h"

namespace swf {

namespace {

std::vector<std::uint8_t> inflateBody(std::span<const std::uint8_t> compressed, std::size_t wanted) {
  std::vector<std::uint8_t> out(wanted);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw ReadError("zlib could not be started");
  stream.next_in = const_cast<Bytef*>(compressed.data());
  std::size_t inputLeft = compressed.size();
  std::size_t produced = 0;
  int status = Z_OK;
  // zlib counts in 32-bit units, so feed and drain in pieces.
  while (produced < wanted) {
    if (stream.avail_in == 0) {
      if (inputLeft == 0) break;
      std::size_t chunk = inputLeft < (1u << 30) ? inputLeft : (1u << 30);
      stream.avail_in = static_cast<uInt>(chunk);
      inputLeft -= chunk;
    }
    std::size_t room = wanted - produced;
    if (room > (1u << 30)) room = 1u << 30;
    stream.next_out = out.data() + produced;
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_NO_FLUSH);
    produced += room - stream.avail_out;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) break;
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && inputLeft == 0) break;
  }
  std::string zlibMessage = stream.msg ? stream.msg : "";
  inflateEnd(&stream);
  if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
    throw ReadError("compressed data is corrupt (zlib: " + (zlibMessage.empty() ? std::to_string(status) : zlibMessage) +
                    ") after " + std::to_string(produced + 8) + " bytes");
  if (produced < wanted)
    throw ReadError("compressed data ends after " + std::to_string(produced + 8) + " of the " +
                    std::to_string(wanted + 8) + " bytes the header declares");
  return out;
}

// ZWS: after the 8 bytes of the plain header come the compressed length (4 bytes),
// the five LZMA property bytes and the raw LZMA stream. The decoded bytes are
// returned behind a copy of the first 8 bytes, as for CWS.
std::vector<std::uint8_t> decodeLzmaBody(std::span<const std::uint8_t> file, std::uint32_t declaredLength) {
  BitReader in(file, 0, "LZMA header");
  in.skip(8);
  std::uint32_t packed = in.u32();
  auto properties = in.bytes(5);
  // A compressed length larger than the file is taken as the rest of the file.
  auto stream = file.subspan(in.position());
  if (packed < stream.size()) stream = stream.first(packed);
  // Writers are known to store a wrong uncompressed length; one outside what a
  // movie can be is not trusted, and the stream's own end decides.
  std::optional<std::size_t> expected;
  if (declaredLength > 8 && declaredLength <= kMaxMovieBytes) expected = declaredLength - 8;
  std::vector<std::uint8_t> body = lzmaDecode(properties, stream, expected, kMaxMovieBytes - 8);
  std::vector<std::uint8_t> bytes(file.begin(), file.begin() + 8);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

DecodedFile finishHeader(DecodedFile result);

}  // namespace

DecodedFile decodeFile(std::span<const std::uint8_t> file) {
  if (file.size() < 8) throw ReadError("not a SWF movie: only " + std::to_string(file.size()) + " bytes");
  char s0 = static_cast<char>(file[0]);
  if (file[1] != 'W' || file[2] != 'S' || (s0 != 'F' && s0 != 'C' && s0 != 'Z'))
    throw ReadError("not a SWF movie: the file does not start with FWS, CWS or ZWS");

  DecodedFile result;
  BitReader head(file.first(8), 0, "header");
  head.skip(3);
  result.header.compressed = s0 != 'F';
  result.header.compression = s0 == 'F' ? Compression::None : s0 == 'C' ? Compression::Zlib : Compression::Lzma;
  result.header.version = head.u8();
  result.header.fileLength = head.u32();
  std::uint32_t length = result.header.fileLength;
  if (s0 == 'Z') {
    result.bytes = decodeLzmaBody(file, length);
    return finishHeader(std::move(result));
  }
  if (length < 8) throw ReadError("header: declared file length " + std::to_string(length) + " is too small");
  if (length > kMaxMovieBytes)
    throw ReadError("header: declared file length " + std::to_string(length) + " exceeds the limit of " +
                    std::to_string(kMaxMovieBytes) + " bytes");

  if (result.header.compression == Compression::Zlib) {
    // Refuse a length that the compressed data cannot possibly produce (zlib
    // expands at most about 1032:1) before allocating for it.
    std::uint64_t possible = (static_cast<std::uint64_t>(file.size()) - 8) * 1032 + 64;
    if (length - 8 > possible)
      throw ReadError("header: declared file length " + std::to_string(length) +
                      " is impossible for " + std::to_string(file.size()) + " bytes of compressed data");
    auto body = inflateBody(file.subspan(8), length - 8);
    result.bytes.reserve(length);
    result.bytes.insert(result.bytes.end(), file.begin(), file.begin() + 8);
    result.bytes.insert(result.bytes.end(), body.begin(), body.end());
  } else {
    if (file.size() < length)
      throw ReadError("file is truncated: " + std::to_string(file.size()) + " bytes, the header declares " +
                      std::to_string(length));
    result.bytes.assign(file.begin(), file.begin() + length);
  }
  return finishHeader(std::move(result));
}

namespace {

DecodedFile finishHeader(DecodedFile result) {
  BitReader rest(std::span<const std::uint8_t>(result.bytes).subspan(8), 8, "header");
  result.header.frameSize = readRect(rest);
  result.header.frameRateRaw = rest.u16();
  result.header.frameCount = rest.u16();
  result.tagsOffset = 8 + rest.position();
  return result;
}

}  // namespace

}  // namespace swf
