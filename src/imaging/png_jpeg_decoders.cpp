#include "imaging/png_jpeg_decoders.h"

#include "imaging/image_codecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace tphcq {

namespace {

// Both libraries report a fatal error by calling back; the callbacks jump
// back to the decoder, which then gives up. Nothing with a destructor is
// made between the jump's setting and its target, so nothing leaks.

struct PngSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void readPngBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->at) png_error(png, "the data ends early");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Whether every chunk's declared length fits in the bytes after it, up to
// IEND. libpng allocates an ancillary chunk's whole declared length before
// it reads the data, so a few bytes declaring gigabytes would cost them.
bool pngChunksFit(const std::uint8_t* data, std::size_t size)
{
    std::size_t at = 8;
    while (size - at >= 8) {
        const std::uint32_t length = (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
                                     (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
        if (length > 0x7FFFFFFFu || std::uint64_t(length) + 12 > size - at) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += std::size_t(length) + 12;
    }
    // No IEND: libpng says so itself.
    return true;
}

struct JpegErrors {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
};

void jpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Warnings (level -1) are what libjpeg says of damaged data it goes on
// decoding; only the end of the data is taken as fatal: libjpeg would fill
// the rest of the picture with grey. Trace messages are ignored.
void jpegMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) jpegError(info);
}

// Called as libjpeg reads; a progressive picture with scans beyond the
// limit is refused before it costs minutes.
void jpegProgress(j_common_ptr info)
{
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
        jpegError(info);
}

}  // namespace

DirectDecode decodePngDirect(const std::uint8_t* data, std::size_t size, int width, int height, cv::Mat& out)
{
    if (!data || size < 8 || !pngChunksFit(data, size)) return DirectDecode::Corrupt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return DirectDecode::NotHandled;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    if (!info || !endInfo) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return DirectDecode::NotHandled;
    }
    PngSource source{data, size, 0};
    cv::Mat image;
    std::vector<png_bytep> rows;
    // Set only after every jump that can still come; read after the jump.
    volatile bool handled = true;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return handled ? DirectDecode::Corrupt : DirectDecode::NotHandled;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(png, kMaxPngAncillaryChunks);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &colourType, nullptr, nullptr, nullptr);
    if (depth > 8) {
        // Sixteen bits a channel are kept and scaled down by the caller's
        // rule: the image library's path already does that.
        handled = false;
        png_longjmp(png, 1);
    }
    if (w != png_uint_32(width) || h != png_uint_32(height)) png_error(png, "the size differs from the header's");
    const bool hasKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int channels = 1;
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE: {
        png_bytep trans = nullptr;
        int count = 0;
        png_color_16p values = nullptr;
        png_get_tRNS(png, info, &trans, &count, &values);
        channels = count > 0 ? 4 : 3;
        break;
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
    default: channels = 1; break;
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (channels > 1) {
        if (colourType & PNG_COLOR_MASK_COLOR)
            png_set_bgr(png);
        else
            png_set_gray_to_rgb(png);
    }
    if (hasKey) png_set_tRNS_to_alpha(png);
    if (channels != 4) png_set_strip_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * std::size_t(channels))
        png_error(png, "the rows came out of another size");
    image.create(height, width, CV_8UC(channels));
    rows.resize(std::size_t(height));
    for (int y = 0; y < height; ++y) rows[std::size_t(y)] = image.ptr(y);
    png_read_image(png, rows.data());
    png_read_end(png, endInfo);
    png_destroy_read_struct(&png, &info, &endInfo);
    out = image;
    return DirectDecode::Decoded;
}

DirectDecode decodeJpegDirect(const std::uint8_t* data, std::size_t size, int width, int height, cv::Mat& out)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegError;
    errors.manager.emit_message = jpegMessage;
    errors.progress = {};
    errors.progress.progress_monitor = jpegProgress;
    cv::Mat image;
    volatile bool handled = true;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return handled ? DirectDecode::Corrupt : DirectDecode::NotHandled;
    }
    jpeg_create_decompress(&info);
    info.progress = &errors.progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Four components (CMYK, YCCK) take the image library's own conversion,
    // once the data has been read through here to its end: whether it is
    // whole and within the scan limit is judged the same for every JPEG.
    if (info.num_components != 1 && info.num_components != 3) {
        jpeg_read_coefficients(&info);
        jpeg_finish_decompress(&info);
        handled = false;
        std::longjmp(errors.jump, 1);
    }
    const int channels = info.num_components == 1 ? 1 : 3;
    info.out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    if (int(info.output_width) != width || int(info.output_height) != height ||
        info.output_components != channels)
        std::longjmp(errors.jump, 1);
    image.create(height, width, CV_8UC(channels));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.ptr(int(info.output_scanline));
        if (jpeg_read_scanlines(&info, &row, 1) != 1) std::longjmp(errors.jump, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out = image;
    return DirectDecode::Decoded;
}

}  // namespace tphcq
