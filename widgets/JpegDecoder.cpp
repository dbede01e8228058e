#include "JpegDecoder.h"

#include "Exceptions.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE declared before it
#include <jpeglib.h>
#include <string>

namespace ravelmark {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. It jumps back to
// Decompress; no C++ object lives in the frames it leaves (they are libjpeg's C frames and
// Decompress's own, which holds none), so the jump skips no destructor.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ExitWithError(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings (a truncated file, say) would go to stderr; the picture is shown as far as it goes.
void IgnoreMessage(j_common_ptr) {}

// Everything Decompress changes lives here, in the caller's frame, so nothing it touched after
// setjmp is an automatic object of its own whose value the jump would leave undefined.
struct DecodeJob {
    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    DecodedJpeg result{};
};

bool Decompress(DecodeJob& job, const QByteArray& data) {
    if (setjmp(job.error.jump) != 0)
        return false;
    jpeg_create_decompress(&job.cinfo);
    jpeg_mem_src(&job.cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&job.cinfo, TRUE);
    job.cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job.cinfo);
    job.result.progressive = job.cinfo.progressive_mode != 0;
    job.result.image = QImage(static_cast<int>(job.cinfo.output_width),
                              static_cast<int>(job.cinfo.output_height), QImage::Format_RGB888);
    while (job.cinfo.output_scanline < job.cinfo.output_height) {
        JSAMPROW row = job.result.image.scanLine(static_cast<int>(job.cinfo.output_scanline));
        jpeg_read_scanlines(&job.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&job.cinfo);
    return true;
}

} // namespace

DecodedJpeg DecodeJpeg(const QByteArray& data) {
    DecodeJob job;
    job.cinfo.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = ExitWithError;
    job.error.pub.output_message = IgnoreMessage;
    const bool decoded = Decompress(job, data);
    // Safe also when creation itself failed: the zeroed structure then holds no memory manager.
    jpeg_destroy_decompress(&job.cinfo);
    if (!decoded)
        throw EJPEG(std::string("JPEG error: ") + job.error.message);
    return std::move(job.result);
}

} // namespace ravelmark
