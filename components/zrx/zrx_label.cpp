/*
 * Emits clicked when the left button is released inside the label; a press dragged off it reports
 * nothing.
 */
#include "components/zrx/zrx_label.h"

#include <QMouseEvent>

TZRXLabel::TZRXLabel(QWidget* parent) : QLabel(parent) { setAutoFillBackground(false); }

void TZRXLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}
