/*
 * Decodes the first frame of an image held in memory into premultiplied 32-bit pixels through WIC.
 * The decode is a chain in which each COM object feeds the next: factory, stream over the caller's
 * bytes, decoder, frame, converter, then one pixel copy. The size is checked before the pixel
 * buffer is allocated. The caller's bitmap is assigned after the last step has succeeded, so a
 * failure leaves it as it was.
 */
#include "imaging/wic_decoder.h"

#include <windows.h>
#include <wincodec.h>

#include <limits>
#include <string>

namespace imaging {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  // Hands out the raw slot without releasing what is in it, so use it on an empty holder.
  T** put() { return &p; }
  T* operator->() const { return p; }
};

player::DecodeResult failed(const char* step, HRESULT hr) {
  char code[16];
  wsprintfA(code, "%08lX", static_cast<unsigned long>(hr));
  return {player::DecodeStatus::Failed, std::string("imaging component: ") + step + " failed (0x" + code + ")"};
}

}  // namespace

player::DecodeResult WicImageDecoder::decode(std::span<const std::uint8_t> data, player::ImageFormat,
                                             std::size_t maxPixels, gfx::Bitmap& out) const {
  // The stream takes its length as a DWORD, so a longer buffer would be cut by the cast below.
  if (data.empty() || data.size() > std::numeric_limits<DWORD>::max())
    return {player::DecodeStatus::Failed, "no image data"};
  Com<IWICImagingFactory> factory;
  HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.put()));
  if (FAILED(hr)) return failed("creating the factory", hr);
  Com<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.put()))) return failed("creating a stream", hr);
  // WIC reads straight from the caller's bytes without copying them. The span outlives the stream,
  // which is released on return.
  if (FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()))))
    return failed("reading memory", hr);
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(hr = factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())))
    return failed("recognising the image", hr);
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, frame.put()))) return failed("reading the first frame", hr);
  UINT width = 0, height = 0;
  if (FAILED(hr = frame->GetSize(&width, &height))) return failed("reading the size", hr);
  if (width == 0 || height == 0 || width > 65535 || height > 65535)
    return {player::DecodeStatus::Failed, "image has no pixels or a size past 65535"};
  // Widened before multiplying; at the largest size let through, 65535 x 65535, the count is
  // 4294836225.
  if (std::size_t(width) * height > maxPixels)
    return {player::DecodeStatus::TooLarge, "image of " + std::to_string(width) + " x " + std::to_string(height) +
                                                " pixels is over the limit"};
  Com<IWICFormatConverter> converter;
  if (FAILED(hr = factory->CreateFormatConverter(converter.put()))) return failed("creating a converter", hr);
  // Premultiplied B, G, R, A bytes: in memory exactly a gfx::Bitmap pixel.
  if (FAILED(hr = converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                        WICBitmapPaletteTypeCustom)))
    return failed("converting the pixels", hr);
  gfx::Bitmap bitmap;
  bitmap.width = static_cast<int>(width);
  bitmap.height = static_cast<int>(height);
  bitmap.pixels.assign(std::size_t(width) * height, 0);
  // A null rectangle means the whole image. The stride of width * 4 leaves no padding, so the rows
  // land back to back as the bitmap stores them.
  if (FAILED(hr = converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                        reinterpret_cast<BYTE*>(bitmap.pixels.data()))))
    return failed("decoding the pixels", hr);
  out = std::move(bitmap);
  return {player::DecodeStatus::Ok, {}};
}

const player::ImageDecoder& systemDecoder() {
  // Built on the first call; C++ makes that initialisation happen once even with several threads.
  static const WicImageDecoder decoder;
  return decoder;
}

}  // namespace imaging
