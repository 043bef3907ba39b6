// The plot as PNG or PDF: the SVG document converted by rsvg-convert (Debian's package
// librsvg2-bin), an optional program; SVG itself needs nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace linex::util {

enum class ImageFormat { kSvg, kPng, kPdf };

// The format an output name asks for by its ending, in any case: ".png" PNG, ".pdf" PDF,
// anything else SVG.
ImageFormat image_format_of(const std::string& path);

// "SVG", "PNG", "PDF".
const char* image_format_name(ImageFormat format);

inline constexpr const char* kImageConverter = "rsvg-convert";
inline constexpr const char* kImageConverterPackage = "librsvg2-bin";

// Converts `svg` to `format` (PNG or PDF) with rsvg-convert, found on PATH and started without a
// shell; the document goes to its standard input and the image comes from its standard output,
// so no file name reaches it. A PNG has twice the document's natural size (2400 x 1320 px), sharp
// enough for print; a PDF keeps the drawing as vectors. `sink` takes the image's bytes as they
// come; an exception from it ends the conversion and goes on to the caller. DataError when
// rsvg-convert is not installed (naming its package), cannot be started, fails, or gives nothing.
using ImageSink = std::function<void(const char* data, std::size_t size)>;
void convert_svg(const std::string& svg, ImageFormat format, const ImageSink& sink);

}  // namespace linex::util
