/*
 * Decodes a JPEG resource on the first paint and draws it from the kept image after that; a left
 * press and release inside the widget becomes clicked().
 */
#include "Image.h"

#include "Exceptions.h"
#include "Guard.h"
#include "JpegDecoder.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <string>

namespace ravelmark {

TImage::TImage(QWidget* parent, QString resource)
    : QWidget(parent), resource_(std::move(resource)) {}

void TImage::Decode() {
    // Set before anything can throw: the error box that Guard opens runs a nested event loop, and
    // a repaint arriving there must not decode again.
    decodeTried_ = true;
    ++decodeCount_;
    QFile file(resource_);
    if (!file.open(QIODevice::ReadOnly))
        throw EJPEG("Picture " + resource_.toStdString() + " is missing");
    picture_ = DecodeJpeg(file.readAll()).image;
}

void TImage::paintEvent(QPaintEvent*) {
    if (!decodeTried_)
        Guard([this] { Decode(); });
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release here even when the pointer has left the widget, so dragging out cancels
    // the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        Q_EMIT clicked();
}

} // namespace ravelmark
