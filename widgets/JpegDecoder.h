#pragma once

// Decodes a JPEG picture with libjpeg, called directly.

#include <QByteArray>
#include <QImage>

namespace ravelmark {

struct DecodedJpeg {
    QImage image;     // RGB, at the stored size
    bool progressive; // the data was a progressive JPEG
};

// Throws EJPEG with libjpeg's message when the data is not a JPEG picture libjpeg can decode.
[[nodiscard]] DecodedJpeg DecodeJpeg(const QByteArray& data);

} // namespace ravelmark
