#include "server/forms/Qnpictures.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

#include "ebank/exception.h"
#include "intf/Pubinfointf.h"
#include "intf/Qnutil_globals.h"

namespace {

// Our pictures are a few kilobytes; a larger file is no picture of ours.
constexpr qint64 kMaxPictureBytes = 1024 * 1024;
// No window is larger than this; a label claiming more is not drawn.
constexpr int kMaxSide = 8192;

std::string SkinFolder() {
    if (gPubInfoIntf == nullptr) return std::string();
    try {
        return gPubInfoIntf->GetField("ENVIRONMENT", "ENV.SKIN").GetValue();
    } catch (const ebank::TException&) {
        return std::string();
    }
}

// Redraws the picture of one label; lives as the label's child.
class TSkinPicture : public QObject {
public:
    TSkinPicture(QLabel& label, std::string fileName) : QObject(&label), label_(label), fileName_(std::move(fileName)) {
        label.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &label_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize)) Draw();
        return false;
    }

private:
    void Draw() {
        if (label_.size() == drawnSize_) return;
        const QPixmap picture = SkinPicture(fileName_, label_.size());
        if (picture.isNull()) return;
        drawnSize_ = label_.size();
        label_.setPixmap(picture);
    }

    QLabel& label_;
    std::string fileName_;
    QSize drawnSize_;
};

}  // namespace

QPixmap SkinPicture(const std::string& fileName, const QSize& size) {
    if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide) return QPixmap();
    QFile file(QString::fromStdString(SkinFolder() + fileName));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes) return QPixmap();
    QSvgRenderer renderer(file.read(kMaxPictureBytes));
    const QSizeF natural = renderer.viewBoxF().size();
    if (!renderer.isValid() || natural.isEmpty()) return QPixmap();

    const qreal scale = std::max(size.width() / natural.width(), size.height() / natural.height());
    const QSizeF covered = natural * scale;
    const QRectF bounds(QPointF((size.width() - covered.width()) / 2, (size.height() - covered.height()) / 2), covered);
    QPixmap picture(size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, bounds);
    return picture;
}

void ShowSkinPicture(QLabel& label, const std::string& fileName) {
    // The picture follows the label's size, never the other way round.
    label.setMinimumSize(1, 1);
    new TSkinPicture(label, fileName);
}
