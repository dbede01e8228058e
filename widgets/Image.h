#pragma once

// A picture: a JPEG image from the program's resources, decoded with libjpeg the first time the
// control is painted (not when it is made), decoded once only, and stretched to fill the control
// without keeping its aspect ratio. A click of the left mouse button is its one action.

#include <QImage>
#include <QString>
#include <QWidget>

namespace ravelmark {

class TImage final : public QWidget {
    Q_OBJECT
public:
    // resource: the picture's path among the program's resources, read when it is first painted.
    TImage(QWidget* parent, QString resource);

    // How many times the picture has been decoded: 0 until the first paint, 1 from then on.
    [[nodiscard]] int DecodeCount() const { return decodeCount_; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Decode();

    QString resource_;
    QImage picture_;
    // Set on the first paint, also when the data was refused: a broken picture is reported once
    // and then left blank, instead of raising the error box on every paint.
    bool decodeTried_ = false;
    int decodeCount_ = 0;
    bool pressed_ = false;
};

} // namespace ravelmark
